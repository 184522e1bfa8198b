#pragma once

#include "platform/audio/alarm_player.h"

#include <QByteArray>

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <chrono>
#include <memory>
#include <optional>

namespace somvale {

// Plays PCM WAV data straight to the sound server (PulseAudio, or PipeWire's Pulse server) through
// libpulse's asynchronous API, on a thread of the player's own: play() and stop() only leave word for
// that thread and return. Every start is a fresh connection and stream, so a server that was hung or
// absent when the program started gets the sound once it answers. While a sound is wanted it keeps
// trying: a connection or stream that fails, or is not ready within answerLimit, reaches the failure
// handler and is made again after retryInterval.
class PulseAlarmPlayer final : public AlarmPlayer {
public:
    static constexpr std::chrono::milliseconds retryInterval{2000};
    static constexpr std::chrono::milliseconds answerLimit{4000};
    // How long the destructor waits for the player's thread to end; one that does not is left behind.
    static constexpr std::chrono::milliseconds closeLimit{2000};

    // `server` names the server to use (libpulse's address form); empty means the usual default.
    explicit PulseAlarmPlayer(QByteArray server = {});
    ~PulseAlarmPlayer() override;
    PulseAlarmPlayer(const PulseAlarmPlayer&) = delete;
    PulseAlarmPlayer& operator=(const PulseAlarmPlayer&) = delete;

    [[nodiscard]] std::unique_ptr<AlarmSound> make(const QByteArray& wav) override;

    struct Pcm {
        pa_sample_spec sampleFormat{};
        pa_channel_map map{};
        QByteArray samples;
    };
    // The format and sample bytes of a PCM WAV file (8, 16, 24 or 32 bits, any rate and channel count
    // the server takes); nothing for anything else.
    [[nodiscard]] static std::optional<Pcm> readWav(const QByteArray& wav);

    // Inside the player: the loop its thread runs, and the main thread's hold on that thread.
    class Loop;
    class Thread;

private:
    std::shared_ptr<Thread> m_thread;
};

} // namespace somvale
