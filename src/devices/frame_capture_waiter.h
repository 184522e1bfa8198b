#pragma once

#include "devices/capture_error.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <mutex>

namespace somvale {

// One still request's single resolution: whichever of the frame, the time-out and a cancellation
// reaches it first decides the result; later ones do nothing.
class ResumeOnce {
public:
    ResumeOnce() { m_promise.start(); }
    ResumeOnce(const ResumeOnce&) = delete;
    ResumeOnce& operator=(const ResumeOnce&) = delete;

    [[nodiscard]] QFuture<QByteArray> future() { return m_promise.future(); }

    void resume(const QByteArray& jpeg)
    {
        if (!claim())
            return;
        m_promise.addResult(jpeg);
        m_promise.finish();
    }
    void resume(const CaptureError& error)
    {
        if (!claim())
            return;
        m_promise.setException(std::make_exception_ptr(error));
        m_promise.finish();
    }

private:
    bool claim()
    {
        std::lock_guard lock(m_lock);
        const bool wasDone = m_done;
        m_done = true;
        return !wasDone;
    }

    std::mutex m_lock;
    bool m_done = false;
    QPromise<QByteArray> m_promise;
};

// A still request admitted to the waiter list; waiters are compared by identity.
struct FrameWaiter {
    std::shared_ptr<ResumeOnce> once;
};

} // namespace somvale
