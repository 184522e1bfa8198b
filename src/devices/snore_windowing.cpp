/*
 * Takes the input samples at which a running phase reaches the step and stores them as 16-bit
 * values until a window is full.
 */
#include "snore_windowing.h"

#include "devices/snore_sample.h"

namespace somvale {

SnoreWindowing::SnoreWindowing() {
    m_window.reserve(windowSamples);
}

std::optional<std::size_t> SnoreWindowing::feed(std::span<const float> samples, double step) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        m_phase += 1.0;
        if (m_phase < step)
            continue;
        // Subtracting keeps the fraction: from phase 0, a step of 2.75 takes the 3rd, 6th, 9th and
        // 11th samples.
        m_phase -= step;
        m_window.push_back(snoreSample(samples[i]));
        if (m_window.size() >= windowSamples)
            return i + 1;
    }
    return std::nullopt;
}

} // namespace somvale
