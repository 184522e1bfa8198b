#pragma once

#include "platform/audio/audio_input.h"

#include <memory>

namespace somvale {

// The default microphone through QAudioSource, asked for 32-bit float samples. The source lives on
// the audio thread, and the tap handler runs there; each call waits for the audio thread at most
// AudioThread::answerLimit (a sound server that does not answer makes the call fail, not hang).
// Called from the snore queue, never from the GUI thread.
class QtAudioInput final : public AudioInput {
public:
    QtAudioInput();
    ~QtAudioInput() override;

    // A desktop has no recording permission of its own; a missing device shows as no input instead.
    [[nodiscard]] bool isAuthorized() const override;
    [[nodiscard]] AudioInputFormat inputFormat() override;
    void installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) override;
    void removeTap() override;
    void prepare() override;
    bool start() override;
    void stop() override;
    [[nodiscard]] bool isRunning() const override;

    struct Source;

private:
    std::shared_ptr<Source> m_source; // touched only on the audio thread
};

} // namespace somvale
