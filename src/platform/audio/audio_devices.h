#pragma once

#include <chrono>

namespace somvale {

// What the sound server last said about its inputs, kept current on the audio thread (a look every
// few seconds and at every device change) and read from any thread without waiting. (Qt's output list
// keeps outputs of a server that has gone; the siren's output state comes from the volume probe.)
namespace AudioDevices {

inline constexpr std::chrono::milliseconds refreshPeriod{5000};

// Starts watching; later calls do nothing. Reading starts it too.
void watch();
// False until the server has listed an input.
[[nodiscard]] bool hasInput();

} // namespace AudioDevices

} // namespace somvale
