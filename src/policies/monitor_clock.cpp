#include "monitor_clock.h"

#include "core/saturating.h"
#include "platform/tasks/scheduler.h"

namespace somvale::MonitorClock {

SteadyMoment steadyFromWall(Moment wall, ClockReading now)
{
    return now.steady.addingMicroseconds(
        saturatingSubtract(wall.microsecondsSince1970(), now.wall.microsecondsSince1970()));
}

Moment wallFromSteady(SteadyMoment steady, ClockReading now)
{
    return now.wall.addingMicroseconds(steady.microsecondsSince(now.steady));
}

std::int64_t milliseconds(SteadyMoment since, SteadyMoment now)
{
    // Work in whole microseconds where the difference fits: there a half millisecond is exact, where
    // seconds × 1000 in doubles could land just below or above it.
    const std::int64_t us = now.microsecondsSince(since);
    if (us == INT64_MAX)
        return saturatingRoundedInt64(now.secondsSince(since) * 1000.0);
    if (us <= 0)
        return 0;
    return us / 1000 + (us % 1000 >= 500 ? 1 : 0);
}

std::int64_t uptimeMilliseconds()
{
    return systemUptimeMilliseconds();
}

std::int64_t uptimeMillisecondsFromSeconds(double seconds)
{
    return saturatingInt64(seconds * 1000.0);
}

} // namespace somvale::MonitorClock
