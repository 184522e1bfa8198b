#pragma once

#include "platform/alarm_player.h"

#include <QAudioFormat>

#include <chrono>
#include <optional>

namespace somvale {

// Plays 16-bit PCM WAV data through the default audio output with a QAudioSink, pulling from a
// looping in-memory device. The sink lives on the audio thread, so play() and stop() return at once.
// While a sound is wanted it keeps trying: an output that cannot be made, fails to start or stops by
// itself (the server went away) is made again after retryInterval, on whatever server and default
// output there are by then. Each failure, and a start that gets no answer within answerLimit (a sound
// server that does not answer), reaches the failure handler.
class QtAlarmPlayer final : public AlarmPlayer {
public:
    static constexpr std::chrono::milliseconds retryInterval{2000};
    static constexpr std::chrono::milliseconds answerLimit{4000};

    [[nodiscard]] std::unique_ptr<AlarmSound> make(const QByteArray& wav) override;

    struct Pcm {
        QAudioFormat format;
        QByteArray samples;
    };
    // The format and sample bytes of a canonical PCM WAV file (16-bit, any rate and channel count).
    [[nodiscard]] static std::optional<Pcm> readWav(const QByteArray& wav);
};

} // namespace somvale
