#pragma once

#include "core/moment.h"
#include "core/steady_moment.h"

#include <cstdint>

namespace somvale {

// One reading of both clocks of a run. The wall clock is for what is shown or stored; the monotonic
// one, which a clock change never moves, measures every duration within the run.
struct ClockReading {
    Moment wall;
    SteadyMoment steady; // see MonitorClock::steadyMoment
};

} // namespace somvale

namespace somvale::MonitorClock {

// Whole milliseconds of uptime as a reading of the monotonic clock. Only the distance between two
// such readings means anything: never show or store one.
[[nodiscard]] constexpr SteadyMoment steadyMoment(std::int64_t uptimeMilliseconds) {
    return SteadyMoment::fromUptimeMilliseconds(uptimeMilliseconds);
}

// A wall-clock time moved onto the monotonic clock of `now`, and back: each keeps its distance from
// the reading of its own clock. The only ways from one clock to the other.
[[nodiscard]] SteadyMoment steadyFromWall(Moment wall, ClockReading now);
[[nodiscard]] Moment wallFromSteady(SteadyMoment steady, ClockReading now);

// Whole milliseconds from `since` to `now`, rounded half away from zero, never negative.
[[nodiscard]] std::int64_t milliseconds(SteadyMoment since, SteadyMoment now);

// Milliseconds of system uptime (CLOCK_MONOTONIC: unaffected by wall-clock changes), truncated; the
// same clock as the scheduler's uptime (systemUptimeMilliseconds).
[[nodiscard]] std::int64_t uptimeMilliseconds();
// Seconds of uptime as whole milliseconds: × 1000 truncated toward zero (0.9999 s → 999).
// Unlike milliseconds(), which rounds, so 0.9999 s between two readings gives 1000.
[[nodiscard]] std::int64_t uptimeMillisecondsFromSeconds(double seconds);

} // namespace somvale::MonitorClock
