#pragma once

#include "policies/frame_vote.h"

#include <cstdint>

namespace somvale {

// Turns the stream of cloud votes into one mask-off alarm edge: it fires once, on the vote that makes
// the mask-off run reach `required`, tolerating fewer than `maxUncertainStreak` uncertain votes in a
// row in between. It fires again only after the run was broken and built up anew.
class Debouncer {
public:
    explicit Debouncer(std::int64_t required = 2, std::int64_t maxUncertainStreak = 2);

    // Advances the counters; true only on the vote that completes a run.
    [[nodiscard]] bool onVote(FrameVote vote);
    void reset();

    // The current mask-off run, never above `required`.
    [[nodiscard]] std::int64_t maskOffStreak() const { return m_maskOffStreak; }
    [[nodiscard]] std::int64_t uncertainStreak() const { return m_uncertainStreak; }

private:
    const std::int64_t m_required;
    const std::int64_t m_maxUncertainStreak;
    std::int64_t m_maskOffStreak = 0;
    std::int64_t m_uncertainStreak = 0;
};

} // namespace somvale
