#pragma once

#include "platform/camera/camera_session.h"

#include <QPointer>

#include <memory>
#include <mutex>

class QVideoFrame;
class QVideoSink;

namespace somvale {

// Hands a session's frames to its frame handler on the handler's thread. With late frames discarded,
// at most one frame waits for the handler: a newer one replaces it instead of queueing behind it.
class CameraFrameMailbox {
public:
    CameraFrameMailbox();

    void setHandler(CameraSession::FrameHandler handler, QObject* context);
    void setDiscardsLateFrames(bool discard);
    // Any thread.
    void push(CameraFrame frame);

private:
    struct State {
        std::mutex mutex;
        CameraSession::FrameHandler handler;
        QPointer<QObject> context;
        bool discardLate = false;
        bool posted = false;
        std::optional<CameraFrame> waiting;
    };
    static void deliver(const std::shared_ptr<State>& state, CameraFrame frame);
    std::shared_ptr<State> m_state;
};

// The preview feed: frames are set on the preview's sink on the sink's own thread, the newest only
// when that thread falls behind.
class CameraPreviewFeed {
public:
    CameraPreviewFeed();
    void setSink(QVideoSink* sink);
    // Any thread.
    void push(const QVideoFrame& frame);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace somvale
