#pragma once

#include "core/steady_moment.h"
#include "policies/guard_health_policy.h"

#include <cstdint>
#include <optional>

namespace somvale {

// Watches a night for judgments that stop arriving: more than three capture intervals without one
// (24 s at 8 s) is a stall. Each rising edge vibrates once; the note, record and alert come once per
// trip, and not while guard health is already tripped. Tick it only while guarding. Every time given
// is a reading of one clock that never steps (the controller passes the monotonic one).
class StallWatchdog {
public:
    struct Step {
        bool vibrate = false; // play the vibration (a rising edge)
        bool alert = false;   // note, record and alert the stall; guard health is already marked
        friend bool operator==(const Step&, const Step&) = default;
    };

    // Fresh, as at every start: no judgment, age -1, not stale.
    void reset();
    // A still taken at `at` was judged: the age shown is counted from it. It ends a stall (not stale,
    // guard health fresh, true) unless it is late: while stale, a still taken before the stall was
    // seen, or one itself past the limit, belongs to the stall already alerted, which goes on until a
    // judgment of a still taken since; so one stall alerts once.
    bool markJudgment(SteadyMoment at, SteadyMoment now, std::int64_t intervalSeconds,
                      GuardHealthState& health);
    // Updates the age and the stall; on an alerting edge marks `health` tripped with reason stall.
    Step tick(SteadyMoment now, std::int64_t intervalSeconds, GuardHealthState& health);

    // The still of the latest judgment, late ones included.
    [[nodiscard]] std::optional<SteadyMoment> lastJudgmentAt() const { return m_lastJudgmentAt; }
    // Whole seconds since the latest judgment, -1 while there is none.
    [[nodiscard]] std::int64_t judgmentAgeSeconds() const { return m_ageSeconds; }
    [[nodiscard]] bool stale() const { return m_stale; }

private:
    std::optional<SteadyMoment> m_lastJudgmentAt;
    // The latest judgment that was not late: the stall's measure.
    std::optional<SteadyMoment> m_countedJudgmentAt;
    std::optional<SteadyMoment> m_staleSince; // when the current stall was seen
    std::int64_t m_ageSeconds = -1;
    bool m_stale = false;
};

} // namespace somvale
