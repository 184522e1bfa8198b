#pragma once

namespace somvale {

// Whether the siren has somewhere to play.
enum class SoundOutputState {
    unknown,      // the sound server has not answered yet
    ready,        // the server has a default output
    none,         // no server, or a server without an output
    notAnswering, // the server takes no calls: a question has waited longer than the answer limit
};

} // namespace somvale
