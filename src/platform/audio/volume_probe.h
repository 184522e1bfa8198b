#pragma once

#include "platform/audio/sound_output_state.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace somvale {

// The system's media output volume, 0 to 1, or nothing when it cannot be known.
class VolumeProbe {
public:
    virtual ~VolumeProbe() = default;
    // Returns at once; never waits for the sound system.
    [[nodiscard]] virtual std::optional<float> outputVolume() = 0;
    // Returns at once too.
    [[nodiscard]] virtual SoundOutputState outputState() { return SoundOutputState::unknown; }
};

// The default output's volume and state from the sound server (PulseAudio, or PipeWire's Pulse
// server), kept current on a thread of its own: the server's change notices for its outputs and its
// default output refresh stored values, which the reads return. The probe also asks again every
// askSeconds, so a server that stops answering shows: a connection or a question left unanswered
// past the connection's answer limit reads as not answering until an answer comes, and so does one
// that libpulse itself gives up on (its own 30 s limit). A lost connection is made again after the
// connection's retry interval; the probe never starts a server.
class PulseVolumeProbe final : public VolumeProbe {
public:
    static constexpr int askSeconds = 3;

    // `server` names the server to use (libpulse's address form); empty means the usual default.
    explicit PulseVolumeProbe(QByteArray server = {});
    ~PulseVolumeProbe() override;
    PulseVolumeProbe(const PulseVolumeProbe&) = delete;
    PulseVolumeProbe& operator=(const PulseVolumeProbe&) = delete;

    [[nodiscard]] std::optional<float> outputVolume() override;
    [[nodiscard]] SoundOutputState outputState() override;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace somvale
