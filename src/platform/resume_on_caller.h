#pragma once

#include <QFuture>
#include <QFutureWatcher>

#include <coroutine>
#include <type_traits>

namespace somvale {

// Awaits a future and always resumes the awaiting coroutine through its own thread's event queue,
// even when the work has already finished: a service never continues its caller inline. The result
// (or the exception the work stored) is handed over on resumption.
template <typename T>
class ResumeOnCaller {
public:
    explicit ResumeOnCaller(QFuture<T> future) : m_future(std::move(future)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller)
    {
        // The watcher belongs to the caller's thread; a finished future still reports through an event.
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, caller]() mutable {
            watcher->deleteLater();
            caller.resume();
        });
        watcher->setFuture(m_future);
    }
    T await_resume()
    {
        if constexpr (std::is_void_v<T>)
            m_future.waitForFinished(); // rethrows a stored exception
        else
            return m_future.result();
    }

private:
    QFuture<T> m_future;
};

} // namespace somvale
