#pragma once

#include <QFuture>

#include <chrono>

namespace somvale {

// What the sound server last said about its inputs, kept current on the audio thread (a look every
// few seconds and at every device change) and read from any thread without waiting. (Qt's output list
// keeps outputs of a server that has gone; the siren's output state comes from the volume probe.)
namespace AudioDevices {

inline constexpr std::chrono::milliseconds refreshPeriod{5000};

enum class Inputs {
    unknown, // the server has not answered yet (slow, busy or hung)
    present,
    absent,
};

// Starts watching; later calls do nothing. Reading starts it too.
void watch();
[[nodiscard]] Inputs inputs();
// True once the server has listed an input.
[[nodiscard]] bool hasInput();
// Finishes when the server has answered for the first time (already finished once it has).
[[nodiscard]] QFuture<void> firstAnswer();

} // namespace AudioDevices

} // namespace somvale
