#pragma once

#include "platform/audio/audio_session.h"

namespace somvale {

// A desktop has no shared audio session to configure: the routing calls succeed without doing
// anything. Input is available while the sound server lists a microphone (AudioDevices' last answer,
// read without waiting, on any thread).
class DesktopAudioSession final : public AudioSession {
public:
    [[nodiscard]] bool isInputAvailable() const override;
    bool setCategory(Category category, bool defaultToSpeaker) override;
    bool setActive() override;
    bool overrideOutputToSpeaker() override;
};

} // namespace somvale
