/*
 * Tests its inputs in priority order and keeps no state between calls.
 */
#include "snore_fusion.h"

namespace somvale::SnoreFusion {

AlarmDecision fuse(bool cameraShouldAlarm, std::optional<FrameVote> cameraVote, bool snoreConfirmed,
                   std::int64_t snoreConfirmedForMs)
{
    if (cameraShouldAlarm)
        return AlarmDecision::camera(snoreConfirmed);
    if (!snoreConfirmed)
        return AlarmDecision::quiet();
    // An absent vote compares unequal to maskOn, so it takes the shorter wait: 7000 ms rings then,
    // but is still pending with maskOn.
    const std::int64_t need = cameraVote == FrameVote::maskOn ? audioAlarmMsWhenOn : audioAlarmMsWhenNotOn;
    if (snoreConfirmedForMs < need)
        return AlarmDecision::pendingSnore(snoreConfirmedForMs / 1000, need / 1000);
    return AlarmDecision::snore(snoreConfirmedForMs / 1000, cameraVote);
}

} // namespace somvale::SnoreFusion
