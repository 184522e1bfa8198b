#pragma once

#include "core/moment.h"
#include "policies/guard_health_policy.h"

#include <cstdint>
#include <optional>

namespace somvale {

// Watches a night for judgments that stop arriving: more than three capture intervals without one
// (24 s at 8 s) is a stall. Each rising edge vibrates once; the note, record and alert come once per
// trip, and not while guard health is already tripped. Tick it only while guarding.
class StallWatchdog {
public:
    struct Step {
        bool vibrate = false; // play the vibration (a rising edge)
        bool alert = false;   // note, record and alert the stall; guard health is already marked
        friend bool operator==(const Step&, const Step&) = default;
    };

    // Fresh, as at every start: no judgment, age -1, not stale.
    void reset();
    // A still judged at `at`: age from it to `now`, not stale, guard health fresh. While stale, a still
    // that is itself past the limit (the late answer of a round that hung) changes nothing and gives
    // false: the stall already alerted goes on until a fresh judgment, so it alerts once.
    bool markJudgment(Moment at, Moment now, std::int64_t intervalSeconds, GuardHealthState& health);
    // Updates the age and the stall; on an alerting edge marks `health` tripped with reason stall.
    Step tick(Moment now, std::int64_t intervalSeconds, GuardHealthState& health);

    [[nodiscard]] std::optional<Moment> lastJudgmentAt() const { return m_lastJudgmentAt; }
    // Whole seconds since the last judgment, -1 while there is none.
    [[nodiscard]] std::int64_t judgmentAgeSeconds() const { return m_ageSeconds; }
    [[nodiscard]] bool stale() const { return m_stale; }

private:
    std::optional<Moment> m_lastJudgmentAt;
    std::int64_t m_ageSeconds = -1;
    bool m_stale = false;
};

} // namespace somvale
