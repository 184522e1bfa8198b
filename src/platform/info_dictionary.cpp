/*
 * Answers string lookups by key, first from the process environment and then from a JSON resource
 * that the constructor loads into a map.
 */
#include "info_dictionary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Outside the namespace because Q_INIT_RESOURCE declares a function that has to resolve at global
// scope.
static void initInfoResource()
{
    Q_INIT_RESOURCE(somvale_info);
}

namespace somvale {

BuildInfoDictionary::BuildInfoDictionary()
{
    initInfoResource();
    QFile file(QStringLiteral(":/somvale/info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            m_built.insert(it.key(), it.value().toString());
}

std::optional<QString> BuildInfoDictionary::value(const QString& key) const
{
    const QByteArray name = key.toUtf8();
    if (qEnvironmentVariableIsSet(name.constData()))
        return qEnvironmentVariable(name.constData());
    const auto it = m_built.constFind(key);
    if (it == m_built.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace somvale
