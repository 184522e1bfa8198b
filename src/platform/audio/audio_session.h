#pragma once

namespace somvale {

// The process's shared audio routing: which use the audio is set up for, and whether a microphone is
// there. Called from the snore queue and from the main thread; implementations are thread-safe.
class AudioSession {
public:
    enum class Category { playAndRecord, playback };

    virtual ~AudioSession() = default;

    [[nodiscard]] virtual bool isInputAvailable() const = 0;
    // Each gives false when it failed. `defaultToSpeaker` routes output to the loudspeaker.
    virtual bool setCategory(Category category, bool defaultToSpeaker) = 0;
    virtual bool setActive() = 0;
    virtual bool overrideOutputToSpeaker() = 0;
};

} // namespace somvale
