#pragma once

#include "platform/audio/audio_session.h"

namespace somvale {

// A desktop has no shared audio session to configure: the routing calls succeed without doing
// anything. Input is available when the sound server lists a microphone; off the GUI thread the
// server is asked (a bounded wait on the audio thread), on it the last answer is read.
class QtAudioSession final : public AudioSession {
public:
    [[nodiscard]] bool isInputAvailable() const override;
    bool setCategory(Category category, bool defaultToSpeaker) override;
    bool setActive() override;
    bool overrideOutputToSpeaker() override;
};

} // namespace somvale
