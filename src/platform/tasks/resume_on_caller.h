#pragma once

#include <QFuture>
#include <QFutureWatcher>

#include <coroutine>
#include <exception>
#include <type_traits>

namespace somvale {

// The failure a caller resumes with when the work it awaited was cancelled before it gave a result
// (its promise was dropped unfinished, or the future was cancelled).
class WorkCancelled final : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "the awaited work was cancelled"; }
};

// Awaits a future and always resumes the awaiting coroutine through its own thread's event queue,
// even when the work has already finished: a service never continues its caller inline. (QCoro's own
// co_await on a QFuture resumes inline when the future is already done.) On resumption the caller gets
// the result, the exception the work stored, or WorkCancelled.
// This is the one way the code awaits a QFuture; name the awaiter (`ResumeOnCaller<T> a(f); co_await a;`)
// because g++ 12 can destroy a temporary awaiter inside co_await twice.
template <typename T> class ResumeOnCaller {
public:
    explicit ResumeOnCaller(QFuture<T> future)
        : m_future(std::move(future)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        // The watcher belongs to the caller's thread; a finished future still reports through an event.
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, caller]() mutable {
            watcher->deleteLater();
            caller.resume();
        });
        watcher->setFuture(m_future);
    }
    T await_resume() {
        m_future.waitForFinished(); // rethrows a stored exception
        // A cancelled future holds no result: reading one would be undefined.
        if (m_future.isCanceled())
            throw WorkCancelled();
        if constexpr (!std::is_void_v<T>) {
            if (m_future.resultCount() == 0)
                throw WorkCancelled();
            return m_future.result();
        }
    }

private:
    QFuture<T> m_future;
};

} // namespace somvale
