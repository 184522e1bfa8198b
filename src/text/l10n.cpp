/*
 * Holds the catalogue's language choice and the texts shared by both languages. The version label
 * is built from trimmed build-time values, and the footer puts the brand before it.
 */
#include "l10n.h"

#include "core/text.h"
#include "platform/files/info_dictionary.h"

namespace somvale {

namespace {

// A build-time value as text, trimmed; absent reads as empty.
QString trimmedInfo(const InfoDictionary& info, const QString& key)
{
    return Text::trimmed(info.value(key).value_or(QString()));
}

} // namespace

QString L10n::pick(QStringView english, QStringView chinese) const
{
    // Copies the chosen view, so the result does not depend on the literals passed in.
    return (isChinese() ? chinese : english).toString();
}

QString L10n::trimmedOrUnknown(const QString& text) const
{
    return Text::trimmedNonEmpty(text).value_or(valueUnknown());
}

QString L10n::brand() const
{
    return QStringLiteral("Somvale");
}

QString L10n::batteryPercent(std::int64_t percent) const
{
    return QString::number(percent) + u'%';
}

QString L10n::telemetry(std::int64_t prompt, std::int64_t completion) const
{
    // For 12 and 3 this reads "telemetry kind=round prompt=12 completion=3".
    return u"telemetry kind=round prompt=" % QString::number(prompt) % u" completion="
           % QString::number(completion);
}

QString L10n::appVersionLabel(const InfoDictionary& info) const
{
    const QString shortVersion = trimmedInfo(info, QStringLiteral("CFBundleShortVersionString"));
    const QString build = trimmedInfo(info, QStringLiteral("CFBundleVersion"));
    // The fallback replaces the short version alone: a build of 27 without one gives "0.4.2 (27)".
    const QString version = shortVersion.isEmpty() ? QStringLiteral("0.4.2") : shortVersion;
    if (build.isEmpty())
        return version;
    return version % u" (" % build % u')';
}

QString L10n::versionFooter(const InfoDictionary& info) const
{
    return brand() % u' ' % appVersionLabel(info);
}

} // namespace somvale
