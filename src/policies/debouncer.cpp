/*
 * Two counters, both moved by onVote, reduce votes to a single alarm edge, found by comparing the
 * mask-off run before and after each vote.
 */
#include "debouncer.h"

#include <limits>

namespace somvale {

Debouncer::Debouncer(std::int64_t required, std::int64_t maxUncertainStreak)
    : m_required(required), m_maxUncertainStreak(maxUncertainStreak)
{
}

bool Debouncer::onVote(FrameVote vote)
{
    const std::int64_t before = m_maskOffStreak;
    switch (vote) {
    case FrameVote::maskOn:
    case FrameVote::noPerson:
        m_maskOffStreak = 0;
        m_uncertainStreak = 0;
        break;
    case FrameVote::maskOff:
        // Capped at the limit, so further mask-off votes leave the run unchanged and cannot fire
        // again.
        if (m_maskOffStreak < m_required)
            ++m_maskOffStreak;
        m_uncertainStreak = 0;
        break;
    case FrameVote::uncertain:
        // The uncertain run keeps counting past the limit; it only stops short of overflowing.
        if (m_uncertainStreak < std::numeric_limits<std::int64_t>::max())
            ++m_uncertainStreak;
        // With both limits at 2, off, uncertain, off fires, but off, uncertain, uncertain, off
        // does not.
        if (m_uncertainStreak >= m_maxUncertainStreak)
            m_maskOffStreak = 0;
        break;
    }
    return before < m_required && m_maskOffStreak >= m_required;
}

void Debouncer::reset()
{
    m_maskOffStreak = 0;
    m_uncertainStreak = 0;
}

} // namespace somvale
