#pragma once

#include "aim_scan.h"

namespace somvale {

// The aim-check thresholds and the rule that turns detector hits and centre statistics into a
// verdict. Only a black, a washed-out white or a flat blurred frame is invalid.
namespace AimGate {

inline constexpr float minFaceWidthFraction = 0.12f;
inline constexpr float minPersonAreaFraction = 0.04f;
inline constexpr float minCenterMean = 0.06f;
inline constexpr float maxCenterMean = 0.9f;
inline constexpr float minCenterVariance = 0.0018f;
inline constexpr float minCenterEdge = 0.012f;
inline constexpr float blackMean = 0.04f;
inline constexpr float blackVariance = 0.0008f;
inline constexpr float whiteMean = 0.93f;
inline constexpr float whiteVariance = 0.002f;
inline constexpr float blurVariance = 0.0005f;
inline constexpr float blurEdge = 0.004f;

// The first rule that holds decides; a comparison with NaN never holds.
[[nodiscard]] AimVerdict evaluate(float faceWidthFraction, float personAreaFraction, bool sceneMatchesBedside,
                                  float centerMean, float centerVariance, float centerEdge);

} // namespace AimGate

} // namespace somvale
