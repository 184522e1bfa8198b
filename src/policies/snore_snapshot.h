#pragma once

#include <cstdint>

namespace somvale {

// The snore listener's state. The case order is part of what the screens and texts switch on.
enum class SnoreListenState {
    off,         // not listening
    denied,      // microphone permission refused
    unavailable, // no usable input, or the audio engine failed
    listening,   // listening, snoring not confirmed
    confirmed,   // the tracker has confirmed snoring
    muted,       // listening is wanted, but the microphone is muted: nothing can be heard
};

// What the snore listener publishes after each window.
struct SnoreSnapshot {
    SnoreListenState state = SnoreListenState::off;
    std::int64_t confirmedForMs = 0;
    std::int64_t positives = 0;
    // Verdicts in the tracker's history.
    std::int64_t windows = 0;
    // Level of the latest analysed window.
    float rms = 0;

    // Switched-off listening: state off, every number 0.
    static const SnoreSnapshot off;

    friend bool operator==(const SnoreSnapshot&, const SnoreSnapshot&) = default;
};

inline const SnoreSnapshot SnoreSnapshot::off{};

} // namespace somvale
