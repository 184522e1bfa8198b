#pragma once

#include "platform/audio/audio_input.h"

#include <memory>

namespace somvale {

// The microphone through libpulse, recorded as 32-bit float samples at the microphone's own rate and
// channel count, on a loop of the input's own: every call only leaves word for that loop and returns,
// and the tap handler runs there. The microphone is the one AudioDevices names, never an output's
// monitor, and the recording stays on it: the server may not move it. Every start is a fresh
// connection and record stream; when the stream fails, its microphone goes, the stream is moved or
// lands on another source, the server goes or hangs, or the stream does not start, or brings
// nothing, within the connection's answer limit, the input lets go of everything it had on the
// server, reports `lost` once and stays stopped: the caller decides when to start again. A stream
// that starts reports `recording` with its microphone, then that microphone's mute as it changes,
// and `microphoneChanged` when AudioDevices comes to name another one. A loop that ended by itself is
// replaced at the next start. Called from the snore queue, never from the GUI thread.
class PulseAudioInput final : public AudioInput {
public:
    PulseAudioInput();
    ~PulseAudioInput() override;
    PulseAudioInput(const PulseAudioInput&) = delete;
    PulseAudioInput& operator=(const PulseAudioInput&) = delete;

    // A desktop has no recording permission of its own; a missing microphone shows as no input instead.
    [[nodiscard]] bool isAuthorized() const override;
    [[nodiscard]] AudioInputFormat inputFormat() override;
    void installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) override;
    void removeTap() override;
    void prepare() override;
    bool start() override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override;
    void setEventHandler(EventHandler handler) override;

    struct Impl;

private:
    void renewIfEnded();

    std::shared_ptr<Impl> m_impl;
};

} // namespace somvale
