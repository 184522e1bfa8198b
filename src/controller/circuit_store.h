#pragma once

#include "core/moment.h"
#include "policies/cloud_circuit_policy.h"

#include <QLatin1StringView>

namespace somvale {

class Preferences;

// The cloud circuit breaker's state in the user preferences: the failure count as an integer and both
// times as real seconds since 1970. It lives nowhere else, so it survives stops and relaunches.
namespace CircuitStore {

inline constexpr QLatin1StringView failsKey{"cloud_circuit_fails"};
inline constexpr QLatin1StringView openUntilKey{"cloud_circuit_open_until"};
inline constexpr QLatin1StringView lastProbeKey{"cloud_circuit_last_probe"};

// Whether a save opened or closed the circuit, as seen at the moment of saving.
enum class Flip { none, opened, closed };

// The stored state; a missing value reads as 0 (for the times: 1970, in the past), a negative count
// as 0. Writes nothing.
[[nodiscard]] CloudCircuitState load(const Preferences& preferences);
// Stores the state. A circuit whose open time simply ran out is not reported as closed.
Flip save(Preferences& preferences, const CloudCircuitState& state, Moment now);
// Open while `now` is strictly before the open-until time.
[[nodiscard]] bool isOpen(const CloudCircuitState& state, Moment now);

} // namespace CircuitStore

} // namespace somvale
