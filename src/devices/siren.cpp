#include "siren.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace somvale::Siren {

namespace {

void append32(QByteArray& out, std::uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void append16(QByteArray& out, std::uint16_t value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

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
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(dataBytes));
    out.append("RIFF", 4);
    append32(out, 36 + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    append32(out, 16);
    append16(out, 1); // integer PCM
    append16(out, 1); // mono
    append32(out, static_cast<std::uint32_t>(sampleRate));
    append32(out, static_cast<std::uint32_t>(sampleRate * 2));
    append16(out, 2);
    append16(out, 16);
    out.append("data", 4);
    append32(out, dataBytes);
    for (const std::int16_t sample : samples)
        append16(out, static_cast<std::uint16_t>(sample));
    return out;
}

} // namespace somvale::Siren
