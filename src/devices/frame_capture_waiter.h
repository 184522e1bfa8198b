#pragma once

#include "devices/capture_error.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace somvale {

// One still request's single resolution: whichever of the frame, the time-out and a cancellation
// reaches it first decides the result; later ones do nothing.
class ResumeOnce {
public:
    ResumeOnce() { m_promise.start(); }
    ResumeOnce(const ResumeOnce&) = delete;
    ResumeOnce& operator=(const ResumeOnce&) = delete;

    [[nodiscard]] QFuture<QByteArray> future() { return m_promise.future(); }

    void resume(const QByteArray& jpeg) {
        if (!claim())
            return;
        m_promise.addResult(jpeg);
        m_promise.finish();
        resolved();
    }
    void resume(const CaptureError& error) {
        if (!claim())
            return;
        m_promise.setException(std::make_exception_ptr(error));
        m_promise.finish();
        resolved();
    }

    [[nodiscard]] bool isResolved() {
        std::lock_guard lock(m_lock);
        return m_done;
    }
    // Runs `action` once the request is resolved (at once when it already is), on the resolving thread.
    void whenResolved(std::function<void()> action) {
        {
            std::lock_guard lock(m_lock);
            if (!m_done) {
                m_onResolved = std::move(action);
                return;
            }
        }
        action();
    }

private:
    void resolved() {
        std::function<void()> action;
        {
            std::lock_guard lock(m_lock);
            action = std::exchange(m_onResolved, {});
        }
        if (action)
            action();
    }
    bool claim() {
        std::lock_guard lock(m_lock);
        const bool wasDone = m_done;
        m_done = true;
        return !wasDone;
    }

    std::mutex m_lock;
    bool m_done = false;
    std::function<void()> m_onResolved;
    QPromise<QByteArray> m_promise;
};

// A still request admitted to the waiter list; waiters are compared by identity.
struct FrameWaiter {
    std::shared_ptr<ResumeOnce> once;
};

} // namespace somvale
