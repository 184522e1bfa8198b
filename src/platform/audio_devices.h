#pragma once

#include <chrono>

namespace somvale {

// Whether the siren has somewhere to play.
enum class SoundOutputState {
    unknown,      // the sound server has not been asked yet
    ready,        // a default output exists
    none,         // the server answered and has no output (or there is no server)
    notAnswering, // a call into the server has waited longer than answerLimit
};

// What the sound server last said about its devices, kept current on the audio thread (a look every
// few seconds and at every device change) and read from any thread without waiting.
namespace AudioDevices {

inline constexpr std::chrono::milliseconds answerLimit{3000};
inline constexpr std::chrono::milliseconds refreshPeriod{5000};

// Starts watching; later calls do nothing. Reading starts it too.
void watch();
[[nodiscard]] SoundOutputState output();
// False until the server has listed an input.
[[nodiscard]] bool hasInput();

} // namespace AudioDevices

} // namespace somvale
