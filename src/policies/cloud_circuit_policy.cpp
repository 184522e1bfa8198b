#include "cloud_circuit_policy.h"

#include "core/saturating.h"

namespace somvale::CloudCircuitPolicy {

CloudCircuitAction action(const CloudCircuitState& state, SteadyMoment now) {
    if (now >= state.openUntil)
        return CloudCircuitAction::call;
    if (now.secondsSince(state.lastProbe) >= probeInterval)
        return CloudCircuitAction::probe;
    return CloudCircuitAction::local;
}

CloudCircuitState onSuccess(const CloudCircuitState&) {
    return CloudCircuitState();
}

CloudCircuitState onFailure(const CloudCircuitState& state, SteadyMoment now) {
    const std::int64_t failures = saturatingAdd(state.consecutiveFailures, 1);
    if (failures < openAfter) {
        CloudCircuitState next = state;
        next.consecutiveFailures = failures;
        return next;
    }
    // Every failure from the second on reopens the circuit from now and counts as the last probe,
    // so the next probe waits a full interval.
    return CloudCircuitState{failures, now.addingSeconds(localFirst), now};
}

CloudCircuitState noteProbe(const CloudCircuitState& state, SteadyMoment now) {
    CloudCircuitState next = state;
    next.lastProbe = now;
    return next;
}

} // namespace somvale::CloudCircuitPolicy
