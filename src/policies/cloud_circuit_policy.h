#pragma once

#include "core/steady_moment.h"

#include <cstdint>

namespace somvale {

enum class CloudCircuitAction {
    call,  // ask the cloud
    local, // skip the cloud this round
    probe, // ask the cloud once while the circuit is open
};

struct CloudCircuitState {
    std::int64_t consecutiveFailures = 0;
    // Open while the current time is before this.
    SteadyMoment openUntil = SteadyMoment::distantPast();
    // When the last probe was made, or when the circuit last opened.
    SteadyMoment lastProbe = SteadyMoment::distantPast();

    friend bool operator==(const CloudCircuitState&, const CloudCircuitState&) = default;
};

// Keeps a night going without the cloud while cloud calls keep failing: two failures in a row open
// the circuit for five minutes, with one probe call at most every minute; a success closes it. While
// the program runs the controller keeps these times on the monotonic clock (CircuitMemory).
namespace CloudCircuitPolicy {

inline constexpr std::int64_t openAfter = 2;
inline constexpr double localFirst = 300.0;
inline constexpr double probeInterval = 60.0;

[[nodiscard]] CloudCircuitAction action(const CloudCircuitState& state, SteadyMoment now);
[[nodiscard]] CloudCircuitState onSuccess(const CloudCircuitState& state);
[[nodiscard]] CloudCircuitState onFailure(const CloudCircuitState& state, SteadyMoment now);
[[nodiscard]] CloudCircuitState noteProbe(const CloudCircuitState& state, SteadyMoment now);

} // namespace CloudCircuitPolicy

} // namespace somvale
