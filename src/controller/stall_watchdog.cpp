/*
 * Detects a stall from two times: the latest judgment drives the age shown, while the latest
 * counted one drives the stale state. markJudgment feeds both and can end a stall; tick compares
 * them with the clock and reports only the change from fresh to stale.
 */
#include "controller/stall_watchdog.h"

#include <algorithm>

namespace somvale {

namespace {
// Whole seconds from `since` to `now`, truncated, never below 0.
std::int64_t wholeSecondsBetween(SteadyMoment since, SteadyMoment now) {
    const std::int64_t us = now.microsecondsSince(since);
    // 2,999,999 µs gives 2; a `since` later than `now` gives 0, which stays distinct from the -1
    // for no judgment.
    return std::max<std::int64_t>(0, us / 1000000);
}
} // namespace

void StallWatchdog::reset() {
    m_lastJudgmentAt.reset();
    m_countedJudgmentAt.reset();
    m_staleSince.reset();
    m_ageSeconds = -1;
    m_stale = false;
}

bool StallWatchdog::markJudgment(SteadyMoment at, SteadyMoment now, std::int64_t intervalSeconds,
                                 GuardHealthState& health) {
    m_lastJudgmentAt = at;
    m_ageSeconds = wholeSecondsBetween(at, now);
    // If the stall was seen at 100 s, a still taken at 98 s is late even when judged at 101 s. The
    // age then restarts from 98 s, but the stall goes on.
    const bool late = m_stale && ((m_staleSince && at < *m_staleSince) ||
                                  GuardHealthPolicy::stalled(at, now, intervalSeconds));
    if (late)
        return false;
    m_countedJudgmentAt = at;
    m_staleSince.reset();
    m_stale = false;
    health = GuardHealthPolicy::onJudgment(health);
    return true;
}

StallWatchdog::Step StallWatchdog::tick(SteadyMoment now, std::int64_t intervalSeconds,
                                        GuardHealthState& health) {
    if (!m_lastJudgmentAt) {
        m_ageSeconds = -1;
        m_stale = false;
        return {};
    }
    m_ageSeconds = wholeSecondsBetween(*m_lastJudgmentAt, now);
    const bool stale = GuardHealthPolicy::stalled(m_countedJudgmentAt, now, intervalSeconds);
    Step step;
    if (stale && !m_stale) {
        m_staleSince = now;
        step.vibrate = true;
        if (!health.tripped) {
            // Failure times stay: only the trip and its reason change.
            health.tripped = true;
            health.reason = GuardFailureReason::stall;
            step.alert = true;
        }
    }
    if (!stale)
        m_staleSince.reset();
    m_stale = stale;
    return step;
}

} // namespace somvale
