/*
 * Extracts the quota, sleep day and error code from a relay's JSON body, whose fields may sit in
 * several places. The small readers check one value each and give nothing for a wrong type or
 * form, so a bad field costs only itself or the quota it belongs to. read settles the sleep day
 * first because both quota parsers fall back on it, then tries a quota object, then the top-level
 * keys. Nothing is kept between calls.
 */
#include "gateway_quota_parsing.h"

#include "cloud/json_number.h"
#include "core/text.h"
#include "core/text_window.h"

namespace somvale::GatewayQuotaParsing {

namespace {

// The first readable count among the keys, in order.
std::optional<std::int64_t> firstCount(const QJsonObject& object, QLatin1String primary,
                                       QLatin1String secondary) {
    // The secondary key is used when the primary is missing or unreadable. Zero is readable, so a
    // primary of 0 wins over a secondary of 5.
    if (auto value = count(object.value(primary)))
        return value;
    return count(object.value(secondary));
}

std::optional<GatewayQuota> parseBox(const QJsonObject& box, const std::optional<QString>& sleepDay) {
    const auto used = firstCount(box, QLatin1String("classify_used"), QLatin1String("used"));
    const auto limit = firstCount(box, QLatin1String("classify_limit"), QLatin1String("limit"));
    const auto remaining = firstCount(box, QLatin1String("classify_remaining"), QLatin1String("remaining"));
    // A quota is all or nothing: with one of the three counts unreadable, the box gives none and
    // read goes on to the top-level keys.
    if (!used || !limit || !remaining)
        return std::nullopt;
    // The box's own day wins over the one found outside it. With neither, the day is left empty
    // and the counts are still kept.
    const QString day = GatewayQuotaParsing::sleepDay(box.value(QLatin1String("sleep_day")))
                            .value_or(sleepDay.value_or(QString()));
    return GatewayQuota{*used, *limit, *remaining, day};
}

// Only the long key names count at the top level.
std::optional<GatewayQuota> parseExplicitRoot(const QJsonObject& body,
                                              const std::optional<QString>& sleepDay) {
    const auto used = count(body.value(QLatin1String("classify_used")));
    if (!used)
        return std::nullopt;
    const auto limit = count(body.value(QLatin1String("classify_limit")));
    if (!limit)
        return std::nullopt;
    const auto remaining = count(body.value(QLatin1String("classify_remaining")));
    if (!remaining)
        return std::nullopt;
    return GatewayQuota{*used, *limit, *remaining, sleepDay.value_or(QString())};
}

} // namespace

std::optional<QString> text(const QJsonValue& value, qsizetype maxCharacters) {
    if (!value.isString())
        return std::nullopt;
    // Cut after trimming, so blanks in front do not take the room of the text.
    const QString cut = Text::outsideText(Text::trimmed(Text::cutWindow(value.toString())), maxCharacters);
    // Trimmed a second time because the cut can leave a blank at the end: "rate limit" cut to 5
    // characters is "rate " and becomes "rate".
    return Text::trimmedNonEmpty(cut);
}

std::optional<QString> sleepDay(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QString day = Text::trimmed(Text::cutWindow(value.toString(), 64));
    if (day.size() != 10)
        return std::nullopt;
    for (qsizetype i = 0; i < day.size(); ++i) {
        const char16_t u = day.at(i).unicode();
        // Positions 4 and 7 must be hyphens and the other eight ASCII digits. Only the form is
        // checked, so "2024-99-99" passes too; do not take the result for a real calendar date.
        const bool ok = (i == 4 || i == 7) ? u == u'-' : (u >= u'0' && u <= u'9');
        if (!ok)
            return std::nullopt;
    }
    return day;
}

std::optional<std::int64_t> count(const QJsonValue& value) {
    // isDouble holds for every JSON number, whole ones included, so 12 and the text "12" both give
    // 12.
    if (value.isDouble())
        return JsonNumber::integer(value);
    if (value.isString())
        return JsonNumber::parseDecimal(value.toString());
    return std::nullopt;
}

GatewayBodyMeta read(const QJsonObject& body) {
    // An "error" that is not an object, such as a plain string, is treated as absent.
    const QJsonValue errorValue = body.value(QLatin1String("error"));
    const std::optional<QJsonObject> error =
        errorValue.isObject() ? std::optional<QJsonObject>(errorValue.toObject()) : std::nullopt;

    std::optional<QString> sleepDay = GatewayQuotaParsing::sleepDay(body.value(QLatin1String("sleep_day")));
    if (!sleepDay && error)
        sleepDay = GatewayQuotaParsing::sleepDay(error->value(QLatin1String("sleep_day")));

    std::optional<QString> errorCode;
    if (error)
        errorCode = text(error->value(QLatin1String("code")));

    std::optional<QJsonObject> box;
    // The choice goes by type alone: a top-level "quota" object hides the one inside "error", even
    // if its counts then prove unreadable.
    if (const QJsonValue top = body.value(QLatin1String("quota")); top.isObject())
        box = top.toObject();
    else if (error && error->value(QLatin1String("quota")).isObject())
        box = error->value(QLatin1String("quota")).toObject();

    std::optional<GatewayQuota> quota;
    if (box)
        quota = parseBox(*box, sleepDay);
    // Also reached when a box was found but rejected. For example, a box with used 3 and limit 10
    // but no remaining gives nothing, and the three classify_ keys at the top level are then
    // tried.
    if (!quota)
        quota = parseExplicitRoot(body, sleepDay);

    return GatewayBodyMeta{quota, sleepDay, errorCode};
}

} // namespace somvale::GatewayQuotaParsing
