/*
 * Measures loudness, low-frequency share, sign changes and steepness in a single pass over the
 * samples, then compares them with the header's limits. Each sample is paired with its
 * predecessor, and the sums are kept in double before the results narrow to float.
 */
#include "snore_heuristics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace somvale::SnoreHeuristics {

namespace {
constexpr std::size_t minimumSamples = 32;
constexpr double fullScale = 32768.0;
} // namespace

SnoreFeatures analyze(std::span<const std::int16_t> samples)
{
    const std::size_t n = samples.size();
    if (n < minimumSamples)
        return {};

    double sumSquares = 0;
    double sumAbsSteps = 0;
    double lowSum = 0;
    std::int64_t crossings = 0;
    // The first sample is paired with itself.
    int prev = samples[0];
    for (const std::int16_t sample : samples) {
        const int s = sample;
        const double x = s / fullScale;
        sumSquares += x * x;
        sumAbsSteps += static_cast<double>(std::abs(s - prev));
        const double m = (static_cast<double>(s) + static_cast<double>(prev)) / 2.0 / fullScale;
        // The pair's mean cancels fast swings: samples alternating between 1000 and -1000 add
        // almost nothing here, while a steady level adds its full energy.
        lowSum += m * m;
        // Zero counts as non-negative.
        if ((prev >= 0 && s < 0) || (prev < 0 && s >= 0))
            ++crossings;
        prev = s;
    }

    const double count = static_cast<double>(n);
    SnoreFeatures features;
    features.rms = static_cast<float>(std::sqrt(sumSquares / count));
    // Silence would divide by zero, so it gets ratio 0, which fails minLowRatio.
    features.lowRatio = sumSquares <= 1e-12 ? 0.0f : std::clamp(static_cast<float>(lowSum / sumSquares), 0.0f, 2.0f);
    // The self-paired first sample cannot cross, which leaves n - 1 real pairs.
    features.zcr = std::clamp(static_cast<float>(crossings) / static_cast<float>(n - 1), 0.0f, 1.0f);
    const float slope = static_cast<float>(sumAbsSteps / count / fullScale);
    // Silence has no meaningful slope; 1 keeps it harmless (it fails the level test anyway).
    const float slopeRatio = features.rms < 1e-6f ? 1.0f : std::clamp(slope / (features.rms + 1e-6f), 0.0f, 10.0f);
    features.snoreLike = features.rms >= minRMS && features.zcr <= maxZCR && slopeRatio <= maxSlopeRatio
        && features.lowRatio >= minLowRatio;
    return features;
}

} // namespace somvale::SnoreHeuristics
