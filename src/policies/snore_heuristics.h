#pragma once

#include <cstdint>
#include <span>

namespace somvale {

// The measures of one sound window and whether it sounds like a snore.
struct SnoreFeatures {
    // Root mean square level, a full-scale sample being 1.
    float rms = 0;
    // Share of the energy that survives a two-point moving average (a crude low-pass), 0..2.
    float lowRatio = 0;
    // Zero crossings per sample pair, 0..1.
    float zcr = 0;
    bool snoreLike = false;

    friend bool operator==(const SnoreFeatures&, const SnoreFeatures&) = default;
};

namespace SnoreHeuristics {

inline constexpr float minRMS = 0.018f;
inline constexpr float minLowRatio = 0.55f;
inline constexpr float maxZCR = 0.22f;
// Greatest ratio of the mean absolute step to the level: snoring has a gentle waveform.
inline constexpr float maxSlopeRatio = 2.8f;
inline constexpr std::int64_t confirmWindows = 4;
inline constexpr std::int64_t holdWindows = 3;
inline constexpr std::int64_t history = 8;

// Measures one window of signed 16-bit samples: loud enough, low in pitch, few zero crossings and a
// gentle slope make it snore-like. Fewer than 32 samples give all zeros, not snore-like.
[[nodiscard]] SnoreFeatures analyze(std::span<const std::int16_t> samples);

} // namespace SnoreHeuristics
} // namespace somvale
