#pragma once

#include <pulse/mainloop.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace somvale {

// A thread of its own that runs a plain libpulse main loop, turn by turn: between turns it runs the
// jobs other threads left. Other threads never take a lock libpulse holds; they only queue a job and
// wake the loop. Every client of the sound server in this program runs on one of these.
class PulseLoop {
public:
    // How long the destructor waits for the thread to end; one that does not is left to itself.
    static constexpr std::chrono::milliseconds closeLimit{2000};

    // `ended` runs on the loop's thread when the loop ends without being asked to (a poll or dispatch
    // that failed), after the jobs still queued are dropped and before the loop goes.
    explicit PulseLoop(const char* threadName, std::function<void()> ended = {});
    ~PulseLoop();
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    // Any thread. False when no loop or thread could be made, or the loop has ended.
    [[nodiscard]] bool isRunning() const;
    // Runs on the loop's thread with the loop's API, valid for as long as the loop.
    using Job = std::function<void(pa_mainloop_api*)>;
    // Any thread. Dropped, and false, once the loop has ended.
    bool post(Job job);

    // The program ends: every loop still alive (one made for the process's whole life included) is
    // asked to end and joined, each within closeLimit. From the GUI thread, once nothing else makes or
    // destroys loops. False when one did not end and was left to itself.
    static bool endAll();

    struct State;

private:
    // Asks the loop to end and joins it, or lets it go after closeLimit; false then.
    bool end();

    std::shared_ptr<State> m_state; // shared with the thread, which may outlive this object
    std::thread m_thread;
};

} // namespace somvale
