#pragma once

#include "platform/camera/camera_stalled.h"

#include <QString>

#include <atomic>
#include <sys/types.h>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class QObject;
class QThread;

namespace somvale {

// The thread on which a camera backend's objects live. Every call made from another thread waits at
// most `limit` for its answer; one that does not get it throws CameraStalled, and from then on the
// worker counts as stalled: later calls throw at once and queued jobs are dropped. A stalled worker's
// thread is abandoned, never waited for, so nothing else hangs with it.
class CameraWorker {
public:
    CameraWorker(const QString& name, std::chrono::milliseconds limit);
    ~CameraWorker();
    CameraWorker(const CameraWorker&) = delete;
    CameraWorker& operator=(const CameraWorker&) = delete;

    [[nodiscard]] bool isStalled() const { return m_shared->stalled.load(); }
    [[nodiscard]] bool isCurrent() const;

    // Runs `job` on the worker and waits for its result (or its exception), at most the limit. Runs it
    // at once when called on the worker itself. `job` must own what it touches after a stall: it may
    // still run, or finish, once the caller has given up.
    template <typename F> auto call(F job) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if (isCurrent())
            return job();
        if (isStalled())
            throw CameraStalled();
        auto answer = std::make_shared<Answer<R>>();
        post([answer, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<R>)
                    job();
                else
                    answer->value.emplace(job());
            } catch (...) {
                answer->error = std::current_exception();
            }
            std::lock_guard lock(answer->mutex);
            answer->done = true;
            answer->changed.notify_all();
        });
        {
            std::unique_lock lock(answer->mutex);
            if (!answer->changed.wait_for(lock, m_limit, [&] { return answer->done; })) {
                m_shared->stalled = true;
                throw CameraStalled();
            }
        }
        if (answer->error)
            std::rethrow_exception(answer->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*answer->value);
    }

    // Runs `job` on the worker without waiting; dropped once the worker has stalled.
    void post(std::function<void()> job);

private:
    template <typename R> struct Answer {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };
    struct Shared {
        std::atomic<bool> stalled = false;
    };

    std::chrono::milliseconds m_limit;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    std::shared_ptr<std::atomic<pid_t>> m_threadId = std::make_shared<std::atomic<pid_t>>(0);
};

} // namespace somvale
