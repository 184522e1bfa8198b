#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

namespace somvale::Siren {

inline constexpr std::int64_t sampleRate = 44100;
inline constexpr std::int64_t sampleCount = 44100; // one second
inline constexpr std::int64_t quarterSamples = 11025;
inline constexpr double lowToneHz = 880.0;   // first and third quarter: 220 whole cycles
inline constexpr double highToneHz = 1320.0; // second and fourth quarter: 330 whole cycles
inline constexpr double amplitude = 0.92;
inline constexpr double fullScale = 32767.0;

// The siren's samples: two alternating tones with a continuous phase, so the loop has no click.
[[nodiscard]] std::vector<std::int16_t> samples();
// A fresh WAV file of the siren (44 + 2 × 44100 bytes).
[[nodiscard]] QByteArray sirenWAV();
// A mono 16-bit PCM WAV file of `samples`. The caller keeps every size within 32 bits.
[[nodiscard]] QByteArray wav(std::span<const std::int16_t> samples, std::int64_t sampleRate);

} // namespace somvale::Siren
