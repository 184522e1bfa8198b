#include "secrets_info_dictionary.h"

#include "core/text.h"
#include "platform/files/whole_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "somvale.cloud.secrets")

const QStringList& cloudKeys() {
    static const QStringList keys{QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral("MINIMAX_ENDPOINT"),
                                  QStringLiteral("MINIMAX_API_KEY"),
                                  QStringLiteral("GuardNotificationPurpose")};
    return keys;
}

// Say each problem once, not on every reading.
void warnOnce(const QString& problem) {
    static QMutex mutex;
    static QSet<QString> said;
    const QMutexLocker lock(&mutex);
    if (said.contains(problem))
        return;
    said.insert(problem);
    qCWarning(lcSecrets).noquote() << problem;
}

std::optional<QString> notBlank(std::optional<QString> value) {
    if (value && Text::trimmed(*value).isEmpty())
        return std::nullopt;
    return value;
}

QString ignoring(const QString& path, const QString& why) {
    return u"Ignoring "_qs + path + u": "_qs + why + u'.';
}

// The file's contents changed within the settle time, as it stands now (after the reading, so that a
// write that came during the reading counts).
bool writtenLately(const QString& path) {
    const std::optional<FileIdentity> file = FileIdentity::ofPath(path);
    if (!file)
        return false;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto age = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - file->modifiedNs;
    // The kernel's stamp may trail the clock by a tick either way; a time far in the future is no write
    // in progress.
    return std::abs(age) < std::chrono::nanoseconds(SecretsInfoDictionary::settleTime).count();
}

} // namespace

SecretsInfoDictionary::SecretsInfoDictionary(std::shared_ptr<const InfoDictionary> environment,
                                             QString secretsPath, std::shared_ptr<const InfoDictionary> built)
    : m_environment(std::move(environment))
    , m_secretsPath(std::move(secretsPath))
    , m_built(std::move(built)) {}

std::optional<QString> SecretsInfoDictionary::value(const QString& key) const {
    std::optional<QString> fromEnvironment = m_environment ? m_environment->value(key) : std::nullopt;
    if (!cloudKeys().contains(key)) {
        if (fromEnvironment)
            return fromEnvironment;
        return m_built ? m_built->value(key) : std::nullopt;
    }
    if (auto set = notBlank(std::move(fromEnvironment)))
        return set;
    if (auto set = notBlank(fileValue(key)))
        return set;
    return m_built ? m_built->value(key) : std::nullopt;
}

std::optional<QString> SecretsInfoDictionary::fileValue(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    refreshLocked();
    const auto it = m_fileValues.constFind(key);
    if (it == m_fileValues.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<IgnoredFile> SecretsInfoDictionary::ignoredFile() const {
    const QMutexLocker lock(&m_mutex);
    refreshLocked();
    if (!m_ignored)
        return std::nullopt;
    return IgnoredFile{m_secretsPath, *m_ignored};
}

void SecretsInfoDictionary::refreshLocked() const {
    const std::optional<FileIdentity> file = FileIdentity::ofPath(m_secretsPath);
    if (m_read && m_readFile == file)
        return;
    SecretsFileReading reading;
    if (file)
        reading = readSecretsFile(m_secretsPath);
    // Not settled yet: nothing is said or kept, and the next lookup reads it again.
    if (reading.ignored == IgnoredFileReason::notJsonObject && writtenLately(m_secretsPath))
        return;
    if (!reading.problem.isEmpty())
        warnOnce(reading.problem);
    m_fileValues = std::move(reading.values);
    m_ignored = reading.ignored;
    m_read = true;
    m_readFile = file;
}

QString SecretsInfoDictionary::defaultSecretsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/secrets.json";
}

SecretsFileReading SecretsInfoDictionary::readSecretsFile(const QString& path) {
    SecretsFileReading reading;
    const WholeFile::Reading file = WholeFile::readRegular(path, maxSecretsBytes);
    if (file.problem == WholeFile::ReadProblem::missing)
        return reading;
    if (!file.ok()) {
        reading.problem = ignoring(path, file.reason);
        reading.ignored = file.problem == WholeFile::ReadProblem::notRegular ? IgnoredFileReason::notRegular
                          : file.problem == WholeFile::ReadProblem::tooLarge ? IgnoredFileReason::tooLarge
                                                                             : IgnoredFileReason::unreadable;
        return reading;
    }
    // The mode of the file that was read, not of whatever the path names by now: a file replaced or
    // changed meanwhile shows as another state on the next lookup and is read again.
    if (file.mode & (S_IRGRP | S_IROTH)) {
        reading.problem = ignoring(path, u"other users can read it. Make it readable by its owner only "
                                         u"(chmod 600) to use it"_qs);
        reading.ignored = IgnoredFileReason::othersCanRead;
        return reading;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        reading.problem = ignoring(path, u"it is not a JSON object"_qs);
        reading.ignored = IgnoredFileReason::notJsonObject;
        return reading;
    }
    const QJsonObject object = document.object();
    for (const QString& key : cloudKeys())
        if (const QJsonValue value = object.value(key); value.isString())
            reading.values.insert(key, value.toString());
    return reading;
}

} // namespace somvale
