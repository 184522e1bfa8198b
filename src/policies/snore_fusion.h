#pragma once

#include "policies/alarm_decision.h"
#include "policies/frame_vote.h"

#include <cstdint>
#include <optional>

namespace somvale::SnoreFusion {

// Confirmed snoring needed before it rings by itself: longer while the camera sees the mask on.
inline constexpr std::int64_t audioAlarmMsWhenOn = 12000;
inline constexpr std::int64_t audioAlarmMsWhenNotOn = 6000;

// Joins the camera's alarm edge with the snore cue. A camera edge always wins (audioAssisted tells
// whether snoring was confirmed too); otherwise confirmed snoring rings once it has lasted long
// enough, and is pending before that. Seconds are whole (6999 ms → 6 s).
[[nodiscard]] AlarmDecision fuse(bool cameraShouldAlarm, std::optional<FrameVote> cameraVote, bool snoreConfirmed,
                                 std::int64_t snoreConfirmedForMs);

} // namespace somvale::SnoreFusion
