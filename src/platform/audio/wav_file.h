#pragma once

#include <QByteArray>

#include <optional>

// Reading the in-memory WAV files the siren and the alert tone are made from. Shared by the players.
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

} // namespace somvale::WavFile
