#pragma once

#include <cstdint>

namespace somvale {

// Holds mask-off alarms back for the lie-down minute after every start. Seeing the mask on during
// the minute never arms the alarms early.
namespace SettleGate {

inline constexpr double duration = 60.0;
// Mask-on votes in a row that count as the mask seen on.
inline constexpr std::int64_t sustainedMaskOnFrames = 2;

// Whole seconds of the minute left: 60 at the start (and for a negative elapsed time), never 0 before
// the minute is over. The elapsed time is measured on the monotonic clock.
[[nodiscard]] std::int64_t secondsRemaining(double elapsed);
[[nodiscard]] bool maskOffAlarmAllowed(double elapsed, bool maskConfirmed);

} // namespace SettleGate

} // namespace somvale
