/*
 * Applies the accepting rules before the rejecting ones, so a detector hit passes even a frame
 * whose centre is black.
 */
#include "aim_gate.h"

namespace somvale::AimGate {

AimVerdict evaluate(float faceWidthFraction, float personAreaFraction, bool sceneMatchesBedside,
                    float centerMean, float centerVariance, float centerEdge) {
    if (faceWidthFraction >= minFaceWidthFraction)
        return {true, AimReason::face};
    if (personAreaFraction >= minPersonAreaFraction)
        return {true, AimReason::person};
    if (sceneMatchesBedside)
        return {true, AimReason::scene};
    // Mean 0.5, variance 0.01 and edge 0.02 pass here.
    if (centerMean >= minCenterMean && centerMean <= maxCenterMean && centerVariance >= minCenterVariance &&
        centerEdge >= minCenterEdge)
        return {true, AimReason::bedside};
    if (centerMean < blackMean && centerVariance < blackVariance)
        return {false, AimReason::black};
    if (centerMean > whiteMean && centerVariance < whiteVariance)
        return {false, AimReason::white};
    if (centerVariance < blurVariance && centerEdge <= blurEdge)
        return {false, AimReason::blur};
    // Mean 0.5, variance 0.001 and edge 0.01 end here: too flat for bedside, yet not flat enough
    // for blur. NaN statistics without a detector hit also end here.
    return {true, AimReason::uncertain};
}

} // namespace somvale::AimGate
