/*
 * Turns relay answers and failures into a remembered quota, a cap tied to one sleep day, and at
 * most one due log line per call. Successful answers and failures that carry numbers both end in
 * remember(), which saves the quota and sets the cap; a 429 without numbers sets only the cap.
 */
#include "controller/relay_quota_memory.h"

#include "cloud/gateway_quota_store.h"
#include "controller/cloud_failures.h"
#include "policies/cloud_upload_policy.h"

namespace somvale {

RelayQuotaMemory::RelayQuotaMemory(Preferences& preferences)
    : m_preferences(preferences) {}

void RelayQuotaMemory::load() {
    m_quota = GatewayQuotaStore::load(m_preferences);
}

bool RelayQuotaMemory::cappedAt(Moment now) const {
    // The cap lapses by comparison: once the day key of `now` differs, this is false although
    // m_capped stays set.
    return m_capped && m_cappedDay == CloudUploadPolicy::dayKey(now);
}

void RelayQuotaMemory::setCap(bool capped, QString sleepDay) {
    m_capped = capped;
    m_cappedDay = std::move(sleepDay);
}

RelayQuotaMemory::Notice RelayQuotaMemory::remember(GatewayQuota quota, Moment now) {
    if (quota.sleepDay.isEmpty())
        quota.sleepDay = CloudUploadPolicy::dayKey(now);
    // Copied before m_quota is overwritten, since the used-up check below compares old with new: 3
    // left then 0 on one day is due, 0 then 0 is not.
    const std::optional<GatewayQuota> previous = m_quota;
    GatewayQuotaStore::save(m_preferences, quota);
    m_quota = quota;
    const bool usedUp = quota.classifyRemaining <= 0;
    setCap(usedUp, quota.sleepDay);
    if (!usedUp) {
        // Numbers with something left re-arm the unknown-limit line for the next refusal without
        // them.
        m_loggedUnknownCap = false;
        return Notice::none;
    }
    // Once per used-up day, however many refusals follow.
    if (!previous || previous->sleepDay != quota.sleepDay || previous->classifyRemaining > 0)
        return Notice::usedUp;
    return Notice::none;
}

RelayQuotaMemory::Notice RelayQuotaMemory::rememberClassification(const CloudClassification& answer,
                                                                  Moment now) {
    if (!answer.quota)
        return Notice::none;
    GatewayQuota quota = *answer.quota;
    if (quota.sleepDay.isEmpty() && answer.sleepDay && !answer.sleepDay->isEmpty())
        quota.sleepDay = *answer.sleepDay;
    return remember(std::move(quota), now);
}

RelayQuotaMemory::Absorbed RelayQuotaMemory::absorbFailure(const std::exception_ptr& error, Moment now) {
    Absorbed absorbed;
    absorbed.http = CloudFailures::relayHTTP(error);
    if (!absorbed.http)
        return absorbed;
    const RelayHTTPError& http = *absorbed.http;
    if (http.quota) {
        GatewayQuota quota = *http.quota;
        // A day still empty here is filled from `now` in remember().
        if (quota.sleepDay.isEmpty() && http.sleepDay)
            quota.sleepDay = *http.sleepDay;
        absorbed.notice = remember(std::move(quota), now);
    } else if (http.status == 429) {
        // A refusal without numbers: capped for the refusal's sleep day.
        const bool namedDay = http.sleepDay && !http.sleepDay->isEmpty();
        // m_quota keeps its last numbers, as this refusal brings none.
        setCap(true, namedDay ? *http.sleepDay : CloudUploadPolicy::dayKey(now));
        if (!m_loggedUnknownCap) {
            m_loggedUnknownCap = true;
            absorbed.notice = Notice::unknownLimit;
        }
    }
    return absorbed;
}

} // namespace somvale
