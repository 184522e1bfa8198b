#include "guard_health_policy.h"

namespace somvale::GuardHealthPolicy {

GuardHealthStep onJudgmentFailure(const GuardHealthState& state, SteadyMoment now) {
    QList<SteadyMoment> times;
    times.reserve(state.failureTimes.size() + 1);
    // A time later than now (a clock set back) stays in the window.
    for (const SteadyMoment t : state.failureTimes) {
        if (now.secondsSince(t) <= window)
            times.append(t);
    }
    times.append(now);

    if (times.size() < failuresToTrip)
        return GuardHealthStep{GuardHealthState{times, state.tripped, state.reason}, false, std::nullopt};

    // A state tripped for another reason takes the reason judgment without a new alert.
    const bool justTripped = !state.tripped;
    return GuardHealthStep{GuardHealthState{times, true, GuardFailureReason::judgment}, justTripped,
                           justTripped ? std::optional(GuardFailureReason::judgment) : std::nullopt};
}

bool stalled(std::optional<SteadyMoment> since, SteadyMoment now, std::int64_t intervalSeconds) {
    if (!since || intervalSeconds <= 0)
        return false;
    // The product is a whole number of seconds; an interval too large to multiply never stalls.
    std::int64_t limit = 0;
    if (__builtin_mul_overflow(stallIntervals, intervalSeconds, &limit))
        return false;
    return now.secondsSince(*since) > static_cast<double>(limit);
}

GuardHealthState onJudgment(const GuardHealthState&) {
    return GuardHealthState();
}

} // namespace somvale::GuardHealthPolicy
