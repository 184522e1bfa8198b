#pragma once

#include "core/moment.h"

#include <cstdint>

namespace somvale {

// One reading of both clocks of a run. The wall clock is for what is shown or stored; the monotonic
// one, which a clock change never moves, measures every duration within the run.
struct ClockReading {
    Moment wall;
    Moment steady; // see MonitorClock::steadyMoment
};

} // namespace somvale

namespace somvale::MonitorClock {

// Whole milliseconds of uptime as a Moment counted from the system's start, so that the pure rules
// measure on the monotonic clock as they do on the wall clock. Only the distance between two such
// readings means anything: never show or store one.
[[nodiscard]] constexpr Moment steadyMoment(std::int64_t uptimeMilliseconds) {
    return Moment::fromMilliseconds(uptimeMilliseconds);
}

// Whole milliseconds from `since` to `now` (two readings of one clock), rounded half away from zero,
// never negative.
[[nodiscard]] std::int64_t milliseconds(Moment since, Moment now);

// Milliseconds of system uptime (CLOCK_MONOTONIC: unaffected by wall-clock changes), truncated; the
// same clock as the scheduler's uptime (systemUptimeMilliseconds).
[[nodiscard]] std::int64_t uptimeMilliseconds();
// Seconds of uptime as whole milliseconds: × 1000 truncated toward zero (0.9999 s → 999).
// Unlike milliseconds(), which rounds, so 0.9999 s between two dates gives 1000.
[[nodiscard]] std::int64_t uptimeMillisecondsFromSeconds(double seconds);

} // namespace somvale::MonitorClock
