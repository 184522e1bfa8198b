#include "secrets_info_dictionary.h"

#include "core/text.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "somvale.cloud.secrets")

const QString apiKeyName = QStringLiteral("MINIMAX_API_KEY");

// Values are read on every use; say each problem once, not on every read.
void warnOnce(const QString& problem) {
    static QMutex mutex;
    static QSet<QString> said;
    const QMutexLocker lock(&mutex);
    if (said.contains(problem))
        return;
    said.insert(problem);
    qCWarning(lcSecrets).noquote() << problem;
}

} // namespace

SecretsInfoDictionary::SecretsInfoDictionary(std::shared_ptr<const InfoDictionary> base, QString secretsPath)
    : m_base(std::move(base))
    , m_secretsPath(std::move(secretsPath)) {}

std::optional<QString> SecretsInfoDictionary::value(const QString& key) const {
    std::optional<QString> fromBase = m_base ? m_base->value(key) : std::nullopt;
    // A blank environment value (MINIMAX_API_KEY= in a shell) does not hide the file's key.
    if (key != apiKeyName || (fromBase && !Text::trimmed(*fromBase).isEmpty()))
        return fromBase;
    SecretsFileReading reading = readSecretsFile(m_secretsPath);
    if (!reading.problem.isEmpty())
        warnOnce(reading.problem);
    return reading.apiKey;
}

QString SecretsInfoDictionary::defaultSecretsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/secrets.json";
}

SecretsFileReading SecretsInfoDictionary::readSecretsFile(const QString& path) {
    SecretsFileReading reading;
    const QFileInfo info(path);
    if (!info.exists())
        return reading;
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        reading.problem =
            u"Ignoring "_qs + path +
            u": other users can read it. Make it readable by its owner only (chmod 600) to use its key."_qs;
        return reading;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.problem = u"Ignoring "_qs + path + u": it cannot be read."_qs;
        return reading;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        reading.problem = u"Ignoring "_qs + path + u": it is not a JSON object."_qs;
        return reading;
    }
    const QJsonValue value = document.object().value(apiKeyName);
    if (value.isString())
        reading.apiKey = value.toString();
    return reading;
}

} // namespace somvale
