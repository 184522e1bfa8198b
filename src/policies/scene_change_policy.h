#pragma once

#include <QList>

#include <cstdint>

namespace somvale {

struct SceneWatch {
    // The scene signature that changes are measured against.
    QList<float> baseline;
    // Rounds in a row whose signature differed clearly from the baseline.
    std::int64_t streak = 0;
    // Whether the rule already fired during this pause.
    bool usedThisPause = false;

    friend bool operator==(const SceneWatch&, const SceneWatch&) = default;
};

// Resumes paused uploads by itself when three paused rounds in a row see a scene that differs
// clearly from the first one of the pause; fires at most once per pause.
namespace SceneChangePolicy {

inline constexpr std::int64_t confirmFrames = 3;
inline constexpr float minMeanAbsDelta = 0.12f;

struct Outcome {
    SceneWatch watch;
    bool fired = false;
};

[[nodiscard]] Outcome observe(const SceneWatch& watch, const QList<float>& signature);
// 0 when the first list is empty or the lengths differ.
[[nodiscard]] float meanAbsDelta(const QList<float>& a, const QList<float>& b);

} // namespace SceneChangePolicy

} // namespace somvale
