#include "monitor_clock.h"

#include "core/saturating.h"
#include "platform/scheduler.h"

namespace somvale::MonitorClock {

std::int64_t milliseconds(Moment since, Moment now)
{
    // Work in whole microseconds where the difference fits: there a half millisecond is exact, where
    // seconds × 1000 in doubles could land just below or above it.
    std::int64_t us = 0;
    if (__builtin_sub_overflow(now.microsecondsSince1970(), since.microsecondsSince1970(), &us))
        return now > since ? saturatingRoundedInt64(now.secondsSince(since) * 1000.0) : 0;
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
