#pragma once

#include "policies/frame_vote.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace somvale {

// What the votes and the snore cue ask of the siren this round.
class AlarmDecision {
public:
    // The case order is fixed; kind() follows it.
    enum class Kind { camera, snore, pendingSnore, quiet };

    // The camera's mask-off edge fired; audioAssisted: snoring was confirmed too.
    struct Camera {
        bool audioAssisted = false;
        friend bool operator==(const Camera&, const Camera&) = default;
    };
    // Confirmed snoring lasted long enough; the camera vote of this round, if any.
    struct Snore {
        std::int64_t confirmedSeconds = 0;
        std::optional<FrameVote> vote;
        friend bool operator==(const Snore&, const Snore&) = default;
    };
    // Snoring is confirmed but not yet long enough.
    struct PendingSnore {
        std::int64_t elapsedSeconds = 0;
        std::int64_t needSeconds = 0;
        friend bool operator==(const PendingSnore&, const PendingSnore&) = default;
    };
    struct Quiet {
        friend bool operator==(const Quiet&, const Quiet&) = default;
    };
    using Value = std::variant<Camera, Snore, PendingSnore, Quiet>;

    AlarmDecision() = default;
    explicit AlarmDecision(Value value) : m_value(value) {}

    [[nodiscard]] static AlarmDecision camera(bool audioAssisted) { return AlarmDecision(Camera{audioAssisted}); }
    [[nodiscard]] static AlarmDecision snore(std::int64_t confirmedSeconds, std::optional<FrameVote> vote)
    {
        return AlarmDecision(Snore{confirmedSeconds, vote});
    }
    [[nodiscard]] static AlarmDecision pendingSnore(std::int64_t elapsedSeconds, std::int64_t needSeconds)
    {
        return AlarmDecision(PendingSnore{elapsedSeconds, needSeconds});
    }
    [[nodiscard]] static AlarmDecision quiet() { return AlarmDecision(Quiet{}); }

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_value.index()); }
    [[nodiscard]] const Value& value() const { return m_value; }
    // The payload of one case, or null when the decision is another case.
    template <typename Case>
    [[nodiscard]] const Case* as() const
    {
        return std::get_if<Case>(&m_value);
    }
    // True for camera and snore: the siren should ring.
    [[nodiscard]] bool shouldAlarm() const { return kind() == Kind::camera || kind() == Kind::snore; }

    friend bool operator==(const AlarmDecision&, const AlarmDecision&) = default;

private:
    Value m_value = Quiet{};
};

} // namespace somvale
