#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <span>

// The in-memory WAV files the siren and the alert tone are made from: written by their makers, read
// by the players.
namespace somvale::WavFile {

// The format and the sample bytes of an integer PCM WAV file.
struct Pcm {
    int channels = 0;
    quint32 rate = 0;
    int bits = 0;       // per sample: 8, 16, 24 or 32
    QByteArray samples; // the data chunk: a whole number of frames, at least one
};

// The format chunk and the data chunk after it, when the file is integer PCM of whole bytes per sample
// whose frame size is as its format says, and its data holds whole frames; nothing for anything else
// (another encoding, a cut chunk, no data). A player checks what else it needs of the format.
[[nodiscard]] std::optional<Pcm> read(const QByteArray& wav);

// A mono 16-bit PCM WAV file of `samples` (44 bytes of header, then the samples, low byte first). The
// caller keeps every size within 32 bits.
[[nodiscard]] QByteArray mono16(std::span<const std::int16_t> samples, std::int64_t sampleRate);

} // namespace somvale::WavFile
