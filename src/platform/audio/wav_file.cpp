/*
 * Reads and writes WAV files held in memory, with numbers stored low byte first. read() checks the
 * RIFF header, then walks the chunks, takes the format from a format chunk and returns at the
 * first data chunk. mono16() writes a fixed header for one format, then the samples.
 */
#include "platform/audio/wav_file.h"

#include <QtEndian>

namespace somvale::WavFile {

namespace {

// Checks no bounds: read() makes sure the bytes are there before it calls.
quint32 read32(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint16 read16(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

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

std::optional<Pcm> read(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<Pcm> pcm;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        // Held in 64 bits, so a size of 2^31 or more stays positive and fails the check against
        // the bytes left.
        const qint64 size = read32(wav, at + 4);
        const qsizetype body = at + 8;
        if (size > wav.size() - body)
            return std::nullopt;
        if (id == "fmt ") {
            constexpr quint16 integerPcm = 1;
            // The fields read below end 16 bytes into the chunk.
            if (size < 16 || read16(wav, body) != integerPcm)
                return std::nullopt;
            Pcm found;
            found.channels = read16(wav, body + 2);
            found.rate = read32(wav, body + 4);
            const int frameBytes = read16(wav, body + 12);
            found.bits = read16(wav, body + 14);
            // For 2 channels of 16 bits the frame size must be 2 * 2 = 4.
            if (found.channels < 1 || found.rate < 1 || found.bits < 8 || found.bits > 32 ||
                found.bits % 8 != 0 || frameBytes != found.channels * (found.bits / 8))
                return std::nullopt;
            pcm = found;
        } else if (id == "data") {
            // Refuses data that comes before its format, or ends inside a frame: 10 bytes at 4 per
            // frame leave 2 over.
            if (!pcm || size == 0 || size % (qint64(pcm->channels) * (pcm->bits / 8)) != 0)
                return std::nullopt;
            pcm->samples = wav.mid(body, static_cast<qsizetype>(size));
            return pcm;
        }
        // A chunk of 5 bytes with its body at 20 puts the next one at 20 + 5 + 1 = 26.
        at = body + static_cast<qsizetype>(size) + (size % 2); // chunks are padded to even sizes
    }
    return std::nullopt;
}

QByteArray mono16(std::span<const std::int16_t> samples, std::int64_t sampleRate) {
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(dataBytes));
    out.append("RIFF", 4);
    // Counts what follows the first 8 bytes: 100 samples are 200 data bytes, so 236.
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

} // namespace somvale::WavFile
