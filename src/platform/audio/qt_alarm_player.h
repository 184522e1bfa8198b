#pragma once

#include "platform/audio/alarm_player.h"

#include <QAudioFormat>

#include <optional>

namespace somvale {

// Plays 16-bit PCM WAV data through the default audio output with a QAudioSink, pulling from a
// looping in-memory device. Its calls run on the caller's thread and wait there for the sound server.
// Without an output device a sound can still be made but does not play; a sound that stops is not
// started again.
class QtAlarmPlayer final : public AlarmPlayer {
public:
    [[nodiscard]] std::unique_ptr<AlarmSound> make(const QByteArray& wav) override;

    struct Pcm {
        QAudioFormat format;
        QByteArray samples;
    };
    // The format and sample bytes of a canonical PCM WAV file (16-bit, any rate and channel count).
    [[nodiscard]] static std::optional<Pcm> readWav(const QByteArray& wav);
};

} // namespace somvale
