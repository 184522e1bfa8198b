#pragma once

#include <QList>

namespace somvale {

// Why a still passed or failed the aim check. face, person, scene, bedside and uncertain come only
// with valid verdicts; black, white and blur only with invalid ones.
enum class AimReason { face, person, scene, bedside, uncertain, black, white, blur };

struct AimVerdict {
    bool valid = false;
    AimReason reason = AimReason::black;

    friend bool operator==(const AimVerdict&, const AimVerdict&) = default;
};

struct AimScan {
    AimVerdict verdict;
    // 16 brightness values in 0..1, row by row from the top-left cell; empty when rendering failed.
    QList<float> signature;

    friend bool operator==(const AimScan&, const AimScan&) = default;
};

} // namespace somvale
