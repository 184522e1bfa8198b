/*
 * Keeps the latest verdicts in a bounded queue and settles the confirmation once per window, so
 * confirmedForMs stands still between windows. Confirming looks at the newest verdicts only, while
 * ending counts the whole queue.
 */
#include "snore_tracker.h"

#include <algorithm>

namespace somvale {

SnoreTracker::SnoreTracker(std::int64_t confirmNeed, std::int64_t holdNeed, std::int64_t history)
    : m_confirmNeed(confirmNeed), m_holdNeed(holdNeed), m_history(std::max<std::int64_t>(1, history))
{
}

void SnoreTracker::onWindow(bool snoreLike, std::int64_t elapsedMs)
{
    if (windowCount() >= m_history)
        m_recent.pop_front();
    m_recent.push_back(snoreLike);
    m_positives = std::count(m_recent.begin(), m_recent.end(), true);

    // Ending and starting are exclusive: the window that ends a confirmation cannot start a new one.
    if (m_confirmed) {
        // With the defaults and a fresh tracker, four snore-like windows hold through five quiet
        // ones; the sixth leaves 2 positives of 8 and ends it.
        if (m_positives < m_holdNeed) {
            m_confirmed = false;
            m_confirmStarted = -1;
        }
    } else if (m_positives >= m_confirmNeed && lastVerdictsAllSnoreLike()) {
        m_confirmed = true;
        m_confirmStarted = elapsedMs;
    }

    m_confirmedForMs = 0;
    std::int64_t span = 0;
    if (m_confirmed && m_confirmStarted >= 0 && !__builtin_sub_overflow(elapsedMs, m_confirmStarted, &span))
        m_confirmedForMs = std::max<std::int64_t>(0, span);
}

void SnoreTracker::reset()
{
    m_recent.clear();
    m_confirmed = false;
    m_confirmStarted = -1;
    m_confirmedForMs = 0;
    m_positives = 0;
}

bool SnoreTracker::lastVerdictsAllSnoreLike() const
{
    // Without this check the iterator below would step before the start of the queue.
    if (m_confirmNeed > windowCount())
        return false;
    return std::all_of(m_recent.end() - static_cast<std::ptrdiff_t>(std::max<std::int64_t>(0, m_confirmNeed)),
                       m_recent.end(), [](bool v) { return v; });
}

} // namespace somvale
