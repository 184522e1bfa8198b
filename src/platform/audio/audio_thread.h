#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace somvale::AudioThread {

// The one thread on which this process touches Qt Multimedia's audio: only the short alert tone goes
// there (the siren, the volume and the microphone use libpulse on loops of their own). Qt's PulseAudio
// engine is shared by the whole process and its calls wait for the server: a first connection to a
// server that has stopped answering takes 30 s or more. So only this thread touches it, and the GUI
// thread only posts work here. The thread starts on first use and is asked to end when the
// application object goes; one stuck in a call is left to it rather than waited for.

// Lives on the audio thread: for timers, queued calls and objects that must live there.
[[nodiscard]] QObject* context();
[[nodiscard]] bool isCurrent();
void post(std::function<void()> job);
// Ends the thread's event loop and waits at most `limit`; true when it ended.
bool finish(std::chrono::milliseconds limit);
// Whether the thread was asked to end and did not within its limit: it is stuck in the sound server.
[[nodiscard]] bool leftBehind();

} // namespace somvale::AudioThread
