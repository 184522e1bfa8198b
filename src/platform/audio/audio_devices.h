#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>

#include <optional>
#include <vector>

namespace somvale {

// What the sound server last said about its microphones, kept current by a libpulse client on a loop
// of its own (the server's change notices for its sources and its default source, and a fresh
// connection after every loss) and read from any thread without waiting.
namespace AudioDevices {

enum class Inputs {
    unknown, // the server has not answered yet, or has stopped answering
    present,
    absent,  // no microphone, or no sound server to ask
};

// One source the server lists, as a recording needs it.
struct Source {
    QByteArray name;
    bool isMonitor = false; // what an output plays, not a microphone
    double sampleRate = 0.0;
    int channelCount = 0;
    QString description; // the server's words for it, for people
};

// The microphone a recording uses: the server's default source unless that only echoes an output,
// else the first source that is a microphone; nothing when none is.
[[nodiscard]] std::optional<Source> pick(const QByteArray& defaultName, const std::vector<Source>& sources);

// Starts watching; later calls do nothing. Reading starts it too.
void watch();
[[nodiscard]] Inputs inputs();
// True once the server has listed a microphone (and until it no longer does).
[[nodiscard]] bool hasInput();
// The microphone a recording would use now; nothing while none is known.
[[nodiscard]] std::optional<Source> microphone();
// Has `handler` told, on the watch's thread, each time the microphone a recording would use becomes
// another one (or none), until unfollowMicrophone() with the number given returns.
[[nodiscard]] std::uint64_t followMicrophone(std::function<void()> handler);
void unfollowMicrophone(std::uint64_t id);
// Finishes when the server has answered for the first time, or was found absent (already finished
// once it has).
[[nodiscard]] QFuture<void> firstAnswer();

} // namespace AudioDevices

} // namespace somvale
