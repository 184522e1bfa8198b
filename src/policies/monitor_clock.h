#pragma once

#include "core/moment.h"

#include <cstdint>

namespace somvale::MonitorClock {

// Whole milliseconds from `since` to `now`, rounded half away from zero, never negative.
[[nodiscard]] std::int64_t milliseconds(Moment since, Moment now);
// As above, up to the current wall-clock time.
[[nodiscard]] std::int64_t milliseconds(Moment since);

// Milliseconds of system uptime (CLOCK_MONOTONIC: unaffected by wall-clock changes), truncated; the
// same clock as the scheduler's uptime (systemUptimeMilliseconds).
[[nodiscard]] std::int64_t uptimeMilliseconds();
// Seconds of uptime as whole milliseconds: × 1000 truncated toward zero (0.9999 s → 999).
// Unlike milliseconds(), which rounds, so 0.9999 s between two dates gives 1000.
[[nodiscard]] std::int64_t uptimeMillisecondsFromSeconds(double seconds);

} // namespace somvale::MonitorClock
