#pragma once

#include "platform/audio/audio_thread.h"
#include "platform/audio/sound_output_state.h"

#include <QByteArray>

#include <pulse/volume.h>

#include <chrono>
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

// The default output's volume from the sound server (PulseAudio, or PipeWire's Pulse server), kept
// current on a thread of its own: the server's change notices for its outputs and its default output
// refresh a stored value, and outputVolume() reads that value. Without a server the volume stays
// unknown; the probe connects again every few seconds, and never starts a server itself. It also keeps
// whether the server has a default output, asking again every askSeconds: a connection or a question
// left unanswered for answerLimit shows as a server that does not answer.
class PulseVolumeProbe final : public VolumeProbe {
public:
    static constexpr int reconnectSeconds = 10;
    static constexpr int askSeconds = 3;
    static constexpr std::chrono::milliseconds answerLimit = AudioThread::answerLimit;

    // `server` names the server to use (libpulse's address form); empty means the usual default.
    explicit PulseVolumeProbe(QByteArray server = {});
    ~PulseVolumeProbe() override;
    PulseVolumeProbe(const PulseVolumeProbe&) = delete;
    PulseVolumeProbe& operator=(const PulseVolumeProbe&) = delete;

    [[nodiscard]] std::optional<float> outputVolume() override;
    [[nodiscard]] SoundOutputState outputState() override;

    // The loudest channel of `volume` as 0 to 1 (above the normal volume counts as 1); a muted output
    // reads 0, since the siren would not be heard; a volume without channels is unknown.
    [[nodiscard]] static std::optional<float> fraction(const pa_cvolume& volume, bool muted);

    struct Connection;

private:
    std::unique_ptr<Connection> m_connection;
};

} // namespace somvale
