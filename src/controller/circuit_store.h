#pragma once

#include "core/moment.h"
#include "policies/cloud_circuit_policy.h"
#include "policies/monitor_clock.h"

#include <QLatin1StringView>

#include <optional>

namespace somvale {

class Preferences;

// The circuit as it is stored and shown: the state of CloudCircuitPolicy with its times on the wall
// clock.
struct StoredCircuitState {
    std::int64_t consecutiveFailures = 0;
    Moment openUntil = Moment::distantPast();
    Moment lastProbe = Moment::distantPast();

    friend bool operator==(const StoredCircuitState&, const StoredCircuitState&) = default;
};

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
[[nodiscard]] StoredCircuitState load(const Preferences& preferences);
// Stores the state. A circuit whose open time simply ran out is not reported as closed.
Flip save(Preferences& preferences, const StoredCircuitState& state, Moment now);
// Open while `now` is strictly before the open-until time.
[[nodiscard]] bool isOpen(const StoredCircuitState& state, Moment now);
[[nodiscard]] bool isOpen(const CloudCircuitState& state, SteadyMoment now);

// The stored state (wall clock) moved onto the monotonic clock of `now`: each time keeps its distance
// from now. An open-until more than the open period ahead, or a last probe ahead of now, reads as now,
// so a clock set back cannot hold the circuit open across a relaunch. A time of 1970 or earlier
// (never opened, or reset) stays in the distant past.
[[nodiscard]] CloudCircuitState onSteadyClock(const StoredCircuitState& stored, ClockReading now);
// The state of the monotonic clock moved back onto the wall clock of `now`, as it is stored and shown.
[[nodiscard]] StoredCircuitState onWallClock(const CloudCircuitState& steady, ClockReading now);

} // namespace CircuitStore

// The circuit while the program runs, its times on the monotonic clock so that a clock change can
// neither hold it open nor close it early. It reads the stored state once, at its first use, and
// stores a wall-clock copy at every save for the next launch.
class CircuitMemory {
public:
    // `preferences` must outlive the memory.
    explicit CircuitMemory(Preferences& preferences)
        : m_preferences(preferences) {}

    // The state on the monotonic clock.
    [[nodiscard]] CloudCircuitState load(ClockReading now);
    // Keeps and stores the state; whether it opened or closed the circuit at `now`.
    CircuitStore::Flip save(const CloudCircuitState& state, ClockReading now);
    // The state on the wall clock of `now`, as an event line shows it.
    [[nodiscard]] StoredCircuitState shownAt(ClockReading now);

private:
    Preferences& m_preferences;
    std::optional<CloudCircuitState> m_state;
};

} // namespace somvale
