#pragma once

#include "platform/tasks/resume_on_caller.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <sys/types.h>

namespace somvale {

// A FIFO serial queue: one worker thread with an event loop. Jobs run one at a time, in the order they
// were submitted. Results come back as QFutures; run() (or ResumeOnCaller on a future) resumes the
// caller on its own thread through its event queue. The destructor runs every job already queued, then
// stops, and returns once the thread has ended to its last step.
class SerialQueue {
public:
    explicit SerialQueue(const QString& name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // An object that lives on the worker thread (for timers and queued connections).
    [[nodiscard]] QObject* context() const { return m_context; }
    [[nodiscard]] bool isCurrent() const { return QThread::currentThread() == m_thread; }

    void post(std::function<void()> job);

    // Runs `job` on the queue; its return value or exception is delivered through the future.
    template <typename F>
    auto submit(F job) -> QFuture<std::invoke_result_t<F&>>
    {
        using R = std::invoke_result_t<F&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                } else {
                    promise->addResult(job());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Coroutine form of submit(): suspends until the job has run, then resumes the caller on its own
    // thread through its event queue (never inline).
    template <typename F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F&>>
    {
        return awaitFuture(submit(std::move(job)));
    }

private:
    template <typename R>
    static QCoro::Task<R> awaitFuture(QFuture<R> future)
    {
        // Named: g++ 12 can destroy a temporary awaiter inside co_await twice.
        ResumeOnCaller<R> awaiter(std::move(future));
        if constexpr (std::is_void_v<R>)
            co_await awaiter;
        else
            co_return co_await awaiter;
    }

    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    pid_t m_threadId = 0; // written by the thread's first job, read once it has ended
};

} // namespace somvale
