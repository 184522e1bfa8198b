/*
 * Keeps the last known quota in the user preferences, one entry for each count and one for the
 * sleep day. save writes all four; load needs the three counts to be present but accepts them in
 * other stored types and converts them. Nothing is cached here, so each load reflects what the
 * preferences hold at that moment.
 */
#include "gateway_quota_store.h"

#include "cloud/json_number.h"
#include "core/saturating.h"

#include <QLocale>

namespace somvale::GatewayQuotaStore {

namespace {

// These names are the stored format. Renaming a count's key makes load find no quota in existing
// preferences.
const QString usedKey = QStringLiteral("gateway_classify_used");
const QString limitKey = QStringLiteral("gateway_classify_limit");
const QString remainingKey = QStringLiteral("gateway_classify_remaining");
const QString dayKey = QStringLiteral("gateway_classify_sleep_day");
const QString legacyBlockedKey = QStringLiteral("gateway_classify_blocked_day");

// A stored number gives its integer value, a boolean 1 or 0, a numeric text its number, anything else 0.
std::int64_t readCount(const PreferenceValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return *i;
    if (const auto* d = std::get_if<double>(&value))
        return saturatingInt64(*d);
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? 1 : 0;
    // std::get throws when the variant holds something else, so this relies on the three types
    // above and QString being all there are. A type added to PreferenceValue needs its own branch
    // before this line.
    const QString& s = std::get<QString>(value);
    // The exact reading goes first because a double cannot hold every integer above 2^53:
    // 9007199254740993 would come back as 9007199254740992. The double is left for texts that
    // parseDecimal does not take.
    if (const auto exact = JsonNumber::parseDecimal(s))
        return *exact;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok ? saturatingInt64(d) : 0;
}

QString readDay(const std::optional<PreferenceValue>& value) {
    if (!value)
        return QString();
    if (const auto* s = std::get_if<QString>(&*value))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&*value))
        return QString::number(*i);
    // The shortest form that reads back as the same double, so 0.1 gives "0.1" and not a long
    // expansion.
    if (const auto* d = std::get_if<double>(&*value))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    // What is left is a boolean, which cannot name a day, so the day is empty as if none were
    // stored.
    return QString();
}

} // namespace

std::optional<GatewayQuota> load(Preferences& preferences) {
    // Done before the early returns below, so the old key goes even when no quota is stored.
    preferences.remove(legacyBlockedKey);
    const auto used = preferences.value(usedKey);
    // A missing count means that there is no quota at all, whereas one that is present but
    // unreadable counts as 0 through readCount.
    if (!used)
        return std::nullopt;
    const auto limit = preferences.value(limitKey);
    if (!limit)
        return std::nullopt;
    const auto remaining = preferences.value(remainingKey);
    if (!remaining)
        return std::nullopt;
    // The day is not required: without one the quota is still returned, with an empty day.
    return GatewayQuota{readCount(*used), readCount(*limit), readCount(*remaining),
                        readDay(preferences.value(dayKey))};
}

void save(Preferences& preferences, const GatewayQuota& quota) {
    preferences.setInt(usedKey, quota.classifyUsed);
    preferences.setInt(limitKey, quota.classifyLimit);
    preferences.setInt(remainingKey, quota.classifyRemaining);
    preferences.setString(dayKey, quota.sleepDay);
    preferences.remove(legacyBlockedKey);
}

} // namespace somvale::GatewayQuotaStore
