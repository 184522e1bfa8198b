#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace somvale {

// Thins microphone samples to the analysis rate and gathers them into windows. No filter precedes the
// thinning: a taken sample is the input sample itself. The phase runs on across buffers and is never
// reset, so a new listening spell continues the pattern where the last one stopped.
class SnoreWindowing {
public:
    static constexpr double targetRate = 16000.0;
    static constexpr std::size_t windowSamples = 8000; // half a second at the target rate

    SnoreWindowing();

    // Input samples per taken sample; not above 0 for a rate that cannot be thinned.
    [[nodiscard]] static double step(double sampleRate) { return sampleRate / targetRate; }

    // Feeds `samples` with the given step (which must be above 0). When a sample fills the window, the
    // feeding stops there and gives the count of input samples consumed; the rest of the buffer is not
    // read. Gives nothing when the buffer ended before the window was full.
    std::optional<std::size_t> feed(std::span<const float> samples, double step);

    [[nodiscard]] std::span<const std::int16_t> window() const { return m_window; }
    // Empties the window, keeping its storage.
    void clearWindow() { m_window.clear(); }
    [[nodiscard]] double phase() const { return m_phase; }

private:
    std::vector<std::int16_t> m_window;
    double m_phase = 0.0;
};

} // namespace somvale
