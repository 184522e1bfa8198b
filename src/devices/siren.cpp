#include "siren.h"

#include "platform/audio/wav_file.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace somvale::Siren {

std::vector<std::int16_t> samples() {
    std::vector<std::int16_t> out(static_cast<std::size_t>(sampleCount), 0);
    double phase = 0.0;
    for (std::int64_t i = 0; i < sampleCount; ++i) {
        const double tone = (i / quarterSamples) % 2 == 0 ? lowToneHz : highToneHz;
        // The step comes before the sine: sample 0 is already one step into the first cycle.
        phase += 2.0 * std::numbers::pi * tone / static_cast<double>(sampleRate);
        const double value = std::clamp(std::sin(phase) * amplitude, -1.0, 1.0);
        out[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(value * fullScale); // truncates toward zero
    }
    return out;
}

QByteArray sirenWAV() {
    const std::vector<std::int16_t> siren = samples();
    return wav(siren, sampleRate);
}

QByteArray wav(std::span<const std::int16_t> samples, std::int64_t sampleRate) {
    return WavFile::mono16(samples, sampleRate);
}

} // namespace somvale::Siren
