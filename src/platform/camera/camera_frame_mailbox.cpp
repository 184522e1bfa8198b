/*
 * Hands camera frames from the pushing thread to a handler or a video sink through queued Qt
 * calls. Queued calls share the mutex-guarded State, so it outlives its owner while one is
 * pending. The preview feed, and the mailbox when it discards late frames, keep one newest frame
 * and one posted call, so a slow receiver does not pile up frames.
 */
#include "platform/camera/camera_frame_mailbox.h"

#include <QMetaObject>
#include <QVideoFrame>
#include <QVideoSink>

namespace somvale {

CameraFrameMailbox::CameraFrameMailbox()
    : m_state(std::make_shared<State>())
{
}

void CameraFrameMailbox::setHandler(CameraSession::FrameHandler handler, QObject* context)
{
    std::lock_guard lock(m_state->mutex);
    m_state->handler = std::move(handler);
    m_state->context = context;
    // A frame that waited for the old handler must not reach the new one.
    m_state->waiting.reset();
}

void CameraFrameMailbox::setDiscardsLateFrames(bool discard)
{
    std::lock_guard lock(m_state->mutex);
    m_state->discardLate = discard;
}

void CameraFrameMailbox::push(CameraFrame frame)
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->handler || !m_state->context)
        return;
    if (!m_state->discardLate) {
        // Each frame gets its own queued call here, so none is dropped and their order is kept.
        QMetaObject::invokeMethod(
            m_state->context, [state = m_state, frame = std::move(frame)] { deliver(state, frame); },
            Qt::QueuedConnection);
        return;
    }
    // If frames 1, 2 and 3 arrive before the queued call runs, 1 posts the call, 2 and 3 replace
    // the waiting frame, and the handler gets 3.
    m_state->waiting = std::move(frame);
    if (m_state->posted)
        return; // the handler is still busy: the older frame is dropped
    m_state->posted = true;
    QMetaObject::invokeMethod(
        m_state->context,
        [state = m_state] {
            std::optional<CameraFrame> next;
            {
                std::lock_guard lock(state->mutex);
                // Cleared before the handler runs, so a frame pushed during its work posts the
                // next call.
                state->posted = false;
                next = std::exchange(state->waiting, std::nullopt);
            }
            if (next)
                deliver(state, *next);
        },
        Qt::QueuedConnection);
}

void CameraFrameMailbox::deliver(const std::shared_ptr<State>& state, CameraFrame frame)
{
    CameraSession::FrameHandler handler;
    {
        std::lock_guard lock(state->mutex);
        handler = state->handler; // a handler detached meanwhile gets nothing
    }
    // Called on a copy, outside the lock, so the handler may call setHandler() without deadlock
    // and does not hold up push().
    if (handler)
        handler(frame);
}

struct CameraPreviewFeed::State {
    std::mutex mutex; // held while posting, so the sink cannot be replaced and deleted meanwhile
    QVideoSink* sink = nullptr;
    bool posted = false;
    QVideoFrame latest;
};

CameraPreviewFeed::CameraPreviewFeed()
    : m_state(std::make_shared<State>())
{
}

void CameraPreviewFeed::setSink(QVideoSink* sink)
{
    std::lock_guard lock(m_state->mutex);
    m_state->sink = sink;
    // A call queued for the old sink returns without clearing this, and the new sink would then
    // never get a call.
    m_state->posted = false;
    m_state->latest = QVideoFrame();
}

void CameraPreviewFeed::push(const QVideoFrame& frame)
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->sink)
        return;
    m_state->latest = frame;
    if (m_state->posted)
        return;
    m_state->posted = true;
    // A posted call dies with its sink, so a sink deleted after being detached gets nothing.
    QMetaObject::invokeMethod(
        m_state->sink,
        [state = m_state, sink = m_state->sink] {
            QVideoFrame next;
            {
                std::lock_guard lock(state->mutex);
                // A call for a replaced sink must not take the frame meant for the new one.
                if (state->sink != sink)
                    return;
                state->posted = false;
                next = std::exchange(state->latest, QVideoFrame());
            }
            // Outside the lock, so push() does not wait while the sink handles the frame.
            sink->setVideoFrame(next);
        },
        Qt::QueuedConnection);
}

} // namespace somvale
