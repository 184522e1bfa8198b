#include "settle_gate.h"

#include "core/saturating.h"

#include <algorithm>
#include <cmath>

namespace somvale::SettleGate {

std::int64_t secondsRemaining(double elapsed) {
    if (elapsed >= duration)
        return 0;
    // The 0.0001 s margin steps the count down just before each whole second; a clock set back
    // (negative elapsed) counts above 60.
    return std::max<std::int64_t>(1, saturatingInt64(std::ceil((duration - elapsed) - 0.0001)));
}

bool maskOffAlarmAllowed(double elapsed, bool /*maskConfirmed*/) {
    return elapsed >= duration;
}

} // namespace somvale::SettleGate
