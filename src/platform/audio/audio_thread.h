#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace somvale::AudioThread {

// The one thread on which this process talks to the sound server through Qt Multimedia. Qt's
// PulseAudio engine is shared by the whole process, and its calls wait for the server: a first
// connection to a server that has stopped answering takes 30 s or more, a new output waits until the
// server makes its stream, and meanwhile every other thread that touches the engine waits too. So only
// this thread touches it: the GUI thread posts work here and never waits, other workers wait a bounded
// time. The thread starts on first use and is asked to end when the application object goes; one
// stuck in a call is left to it rather than waited for.

// Lives on the audio thread: for timers, queued calls and objects that must live there.
[[nodiscard]] QObject* context();
[[nodiscard]] bool isCurrent();
void post(std::function<void()> job);
// How long a caller waits for the sound server; one that does not answer in that time makes the call
// fail rather than hang.
inline constexpr std::chrono::milliseconds answerLimit{3000};
// Ends the thread's event loop and waits at most `limit`; true when it ended.
bool finish(std::chrono::milliseconds limit);
// Whether the thread was asked to end and did not within its limit: it is stuck in the sound server.
[[nodiscard]] bool leftBehind();

// Runs `job` on the audio thread and waits at most `limit` for its result; nothing when no answer
// came in time. `job` must own what it touches: it may still run after the caller has given up. Runs
// at once when called on the audio thread. Never call this from the GUI thread.
template <typename F>
auto call(std::chrono::milliseconds limit, F job) -> std::optional<
    std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, bool, std::invoke_result_t<F&>>> {
    using R = std::invoke_result_t<F&>;
    using Value = std::conditional_t<std::is_void_v<R>, bool, R>;
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Value> value;
    };
    const auto produce = [](F& work) -> Value {
        if constexpr (std::is_void_v<R>) {
            work();
            return true;
        } else {
            return work();
        }
    };
    if (isCurrent())
        return produce(job);
    auto answer = std::make_shared<Answer>();
    post([answer, produce, job = std::move(job)]() mutable {
        Value value = produce(job);
        std::lock_guard lock(answer->mutex);
        answer->value.emplace(std::move(value));
        answer->done.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->done.wait_for(lock, limit, [&] { return answer->value.has_value(); });
    return answer->value;
}

} // namespace somvale::AudioThread
