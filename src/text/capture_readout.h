#pragma once

#include "core/moment.h"
#include "policies/frame_vote.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace somvale {

// The controller's readout of one still of a night, as the screens and the latency line show it.
struct CaptureReadout {
    // When the still was taken.
    Moment capturedAt;
    // The vote shown for the still; absent when it was not judged.
    std::optional<FrameVote> vote;
    // The model's raw reply for a classified still; empty otherwise.
    QString raw;
    // This still began the alarm.
    bool alarmed = false;
    // No cloud was configured, so the still was not judged.
    bool unjudged = false;
    // Milliseconds of the cloud call, from capture to judgment, and of the whole round.
    std::int64_t inferMs = 0;
    std::int64_t captureToJudgeMs = 0;
    std::int64_t roundMs = 0;
    // The still failed the aim check.
    bool aimMissed = false;
    // Uploads were paused for this still.
    bool cloudPaused = false;
    // The round ran local only.
    bool localOnly = false;

    friend bool operator==(const CaptureReadout&, const CaptureReadout&) = default;
};

} // namespace somvale
