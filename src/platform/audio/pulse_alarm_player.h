#pragma once

#include "platform/audio/alarm_player.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace somvale {

// Plays PCM WAV data (8, 16, 24 or 32 bits, any rate and channel count the server takes) straight to
// the sound server through libpulse, on a thread of the player's own: play() and stop() only leave
// word for that thread and return. Every start is a fresh connection and stream, so a server that was
// hung or absent when the program started gets the sound once it answers. While a sound is wanted it
// keeps trying: a connection or stream that fails reaches the failure handler and is made again after
// the connection's retry interval; one that does not answer within its answer limit reaches the
// failure handler too and plays once the server answers. An output that the user suspended is woken;
// a stream that has not started playing within the answer limit (an output that stays asleep) is told
// as a failure as well. A thread whose loop ended by itself fails its sounds,
// and the next sound gets a fresh one. A sound of n loops plays n + 1 times and ends there (0 plays it
// once, as a short tone); one that could not play yet keeps trying until it has.
class PulseAlarmPlayer final : public AlarmPlayer {
public:
    static const std::chrono::milliseconds retryInterval;
    static const std::chrono::milliseconds answerLimit;
    // How long the destructor waits for the player's thread to end; one that does not is left behind.
    static const std::chrono::milliseconds closeLimit;

    // `server` names the server to use (libpulse's address form); empty means the usual default.
    // `streamName` is what the server shows of each sound (a mixer's list, `pactl list sink-inputs`).
    explicit PulseAlarmPlayer(QByteArray server = {}, QByteArray streamName = "Siren");
    ~PulseAlarmPlayer() override;
    PulseAlarmPlayer(const PulseAlarmPlayer&) = delete;
    PulseAlarmPlayer& operator=(const PulseAlarmPlayer&) = delete;

    [[nodiscard]] std::unique_ptr<AlarmSound> make(const QByteArray& wav) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace somvale
