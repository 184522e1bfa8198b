/*
 * Looks up values in a JSON resource built into the program and in the environment, the latter
 * first when both are combined.
 */
#include "platform/files/info_dictionary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside somvale.
static void initInfoResource()
{
    Q_INIT_RESOURCE(somvale_info);
}

namespace somvale {

CompiledInfoDictionary::CompiledInfoDictionary()
{
    initInfoResource();
    QFile file(QStringLiteral(":/somvale/info.json"));
    // Without the resource the map stays empty and every key reads as absent.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            m_built.insert(it.key(), it.value().toString());
}

std::optional<QString> CompiledInfoDictionary::value(const QString& key) const
{
    const auto it = m_built.constFind(key);
    if (it == m_built.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> EnvironmentInfoDictionary::value(const QString& key) const
{
    const QByteArray name = key.toUtf8();
    if (!qEnvironmentVariableIsSet(name.constData()))
        return std::nullopt;
    return qEnvironmentVariable(name.constData());
}

std::optional<QString> BuildInfoDictionary::value(const QString& key) const
{
    // Tests the optional, not the text: a variable set to an empty string still overrides the
    // compiled value.
    if (auto fromEnvironment = m_environment.value(key))
        return fromEnvironment;
    return m_compiled.value(key);
}

} // namespace somvale
