#pragma once

namespace somvale {

// Whether the siren has somewhere to play, and would be heard there.
enum class SoundOutputState {
    unknown,      // the sound server has not answered yet
    ready,        // the server has a default output that plays
    suspended,    // the default output sleeps (idle, or suspended by the user); the siren wakes it
    muted,        // the default output is muted: the siren would not be heard
    none,         // no server, or a server without an output
    notAnswering, // the server takes no calls: a question has waited longer than the answer limit
};

} // namespace somvale
