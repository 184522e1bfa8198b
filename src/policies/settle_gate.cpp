#include "settle_gate.h"

#include "core/saturating.h"

#include <algorithm>
#include <cmath>

namespace somvale::SettleGate {

std::int64_t secondsRemaining(double elapsed) {
    if (elapsed >= duration)
        return 0;
    // The 0.0001 s margin steps the count down just before each whole second. A negative elapsed
    // time counts as the start: the minute never shows more than 60.
    const double since = elapsed < 0.0 ? 0.0 : elapsed;
    return std::max<std::int64_t>(1, saturatingInt64(std::ceil((duration - since) - 0.0001)));
}

bool maskOffAlarmAllowed(double elapsed, bool /*maskConfirmed*/) {
    return elapsed >= duration;
}

} // namespace somvale::SettleGate
