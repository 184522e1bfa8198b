/*
 * Turns a stream of scene signatures into at most one firing per pause. observe keeps no state of
 * its own: it returns an updated watch, which the caller has to pass into the next call for the
 * streak to build up.
 */
#include "scene_change_policy.h"

#include "core/saturating.h"

#include <cmath>

namespace somvale::SceneChangePolicy {

Outcome observe(const SceneWatch& watch, const QList<float>& signature) {
    if (signature.isEmpty() || watch.usedThisPause)
        return Outcome{watch, false};
    // Only here does the baseline change: a changed scene never becomes the new baseline.
    if (watch.baseline.isEmpty() || watch.baseline.size() != signature.size())
        return Outcome{SceneWatch{signature, 0, false}, false};

    SceneWatch next = watch;
    if (meanAbsDelta(watch.baseline, signature) < minMeanAbsDelta) {
        // One similar round discards the streak, so differing, differing, similar, differing
        // leaves it at 1, not 3.
        next.streak = 0;
        return Outcome{next, false};
    }
    next.streak = saturatingAdd(watch.streak, 1);
    if (next.streak < confirmFrames)
        return Outcome{next, false};
    next.usedThisPause = true;
    return Outcome{next, true};
}

float meanAbsDelta(const QList<float>& a, const QList<float>& b) {
    if (a.isEmpty() || a.size() != b.size())
        return 0.0f;
    float sum = 0.0f;
    for (qsizetype i = 0; i < a.size(); ++i)
        sum += std::fabs(a[i] - b[i]);
    return sum / static_cast<float>(a.size());
}

} // namespace somvale::SceneChangePolicy
