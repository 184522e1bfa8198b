#pragma once

#include "core/steady_moment.h"
#include "frame_vote.h"

#include <functional>
#include <optional>

namespace somvale {

struct ContinuousWearState {
    // Capture time of the first mask-on vote of the current episode; absent when none runs.
    std::optional<SteadyMoment> startedAt;
    // The reminder of this episode has been given.
    bool reminded = false;

    friend bool operator==(const ContinuousWearState&, const ContinuousWearState&) = default;
};

// The long-wear reminder: once per episode, when the cloud has seen the mask on for 12 hours without
// a mask-off or no-person vote in between (counted only while the mask-off alarm is armed). The
// controller passes its capture times on the monotonic clock, so a clock change is no wear.
namespace ContinuousWearPolicy {

inline constexpr double remindAfter = 43200.0;

class Effect {
public:
    [[nodiscard]] static Effect remind(double wornFor) { return Effect(true, wornFor); }
    [[nodiscard]] static Effect none() { return Effect(false, 0.0); }

    [[nodiscard]] bool isRemind() const { return m_remind; }
    // Seconds worn, for a reminder.
    [[nodiscard]] std::optional<double> wornFor() const {
        return m_remind ? std::optional(m_wornFor) : std::nullopt;
    }

    friend bool operator==(const Effect&, const Effect&) = default;

private:
    Effect(bool remind, double wornFor)
        : m_remind(remind)
        , m_wornFor(wornFor) {}
    bool m_remind = false;
    double m_wornFor = 0.0;
};

struct Outcome {
    ContinuousWearState state;
    Effect effect = Effect::none();
};

[[nodiscard]] Outcome observe(const ContinuousWearState& state, FrameVote vote, bool armed, SteadyMoment now);

// A failed case of the start-up check: its message, and whether it stops as a failed precondition
// (otherwise as a plain fatal error).
struct SelfCheckFailure {
    const char* message = "";
    bool precondition = true;
};

using Rule = std::function<Outcome(const ContinuousWearState&, FrameVote, bool, SteadyMoment)>;

// Runs the fixed table of cases against a rule (by default `observe`); the first failing case, or
// nothing when every case holds.
[[nodiscard]] std::optional<SelfCheckFailure> selfCheckFailure(const Rule& rule = observe);

// Runs the check and stops the program with the failing case's message, in every build type.
void selfCheck(const Rule& rule = observe);

} // namespace ContinuousWearPolicy

} // namespace somvale
