#pragma once

#include <cstdint>
#include <deque>

namespace somvale {

// Confirms snoring with hysteresis over the latest window verdicts: `confirmNeed` snore-like windows
// in a row confirm it; it holds while at least `holdNeed` of the last `history` windows are snore-like.
// Times come in as arguments (milliseconds on a clock that does not go backwards). Not thread-safe:
// its one owner calls it from its own queue.
class SnoreTracker {
public:
    explicit SnoreTracker(std::int64_t confirmNeed = 4, std::int64_t holdNeed = 3, std::int64_t history = 8);

    void onWindow(bool snoreLike, std::int64_t elapsedMs);
    void reset();

    [[nodiscard]] bool confirmed() const { return m_confirmed; }
    // Milliseconds since the confirming window; 0 when not confirmed.
    [[nodiscard]] std::int64_t confirmedForMs() const { return m_confirmedForMs; }
    // Snore-like verdicts among the remembered ones.
    [[nodiscard]] std::int64_t positives() const { return m_positives; }
    [[nodiscard]] std::int64_t windowCount() const { return static_cast<std::int64_t>(m_recent.size()); }

private:
    [[nodiscard]] bool lastVerdictsAllSnoreLike() const;

    const std::int64_t m_confirmNeed;
    const std::int64_t m_holdNeed;
    const std::int64_t m_history;
    std::deque<bool> m_recent; // oldest first
    bool m_confirmed = false;
    std::int64_t m_confirmedForMs = 0;
    std::int64_t m_confirmStarted = -1;
    std::int64_t m_positives = 0;
};

} // namespace somvale
