#pragma once

#include "core/steady_moment.h"

#include <QList>

#include <cstdint>
#include <optional>

namespace somvale {

// Why guard health tripped. Nothing here sets `camera`; it is kept for callers that report it.
enum class GuardFailureReason { judgment, camera, stall };

struct GuardHealthState {
    // Recent judgment failures, oldest first, only those within the window of the latest.
    QList<SteadyMoment> failureTimes;
    bool tripped = false;
    std::optional<GuardFailureReason> reason;

    friend bool operator==(const GuardHealthState&, const GuardHealthState&) = default;
};

struct GuardHealthStep {
    GuardHealthState state;
    // Whether the caller announces this update as a fresh trip.
    bool justTripped = false;
    // The reason that goes with a fresh trip.
    std::optional<GuardFailureReason> reason;

    friend bool operator==(const GuardHealthStep&, const GuardHealthStep&) = default;
};

// Tells when a night has stopped producing judgments: three failed rounds within 30 s, or (asked by
// the controller's watchdog) no judgment for more than three capture intervals. The controller
// passes times of the monotonic clock, so a clock change neither trips nor hides a trip.
namespace GuardHealthPolicy {

inline constexpr double window = 30.0;
inline constexpr std::int64_t failuresToTrip = 3;
inline constexpr std::int64_t stallIntervals = 3;

[[nodiscard]] GuardHealthStep onJudgmentFailure(const GuardHealthState& state, SteadyMoment now);
[[nodiscard]] bool stalled(std::optional<SteadyMoment> since, SteadyMoment now, std::int64_t intervalSeconds);
[[nodiscard]] GuardHealthState onJudgment(const GuardHealthState& state);

} // namespace GuardHealthPolicy

} // namespace somvale
