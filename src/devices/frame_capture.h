#pragma once

#include "devices/frame_capture_waiter.h"
#include "devices/session_notes.h"
#include "devices/torch_report.h"
#include "platform/camera/camera_backend.h"
#include "platform/tasks/scheduler.h"
#include "platform/tasks/serial_queue.h"

#include <QByteArray>
#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QVideoSink;

namespace somvale {

// The camera service: one capture session with one camera input, a video output and a preview feed.
// It delivers single JPEG stills on request, drives the back camera's torch and reports session
// interruptions as notes. Work runs on two serial queues: the capture queue (session, camera, torch)
// and the video queue (frames, the frame gate and the pending still requests). Every operation resumes
// its caller on the caller's own thread.
class FrameCapture {
public:
    static constexpr std::chrono::milliseconds frameTimeout{8000};
    static constexpr std::chrono::milliseconds warmUp{250};

    FrameCapture(CameraBackend& backend, Scheduler& scheduler);
    ~FrameCapture();
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // Replaces the session-note handler (null removes it). It runs on the reporting thread.
    void setSessionHandler(SessionNotes::Handler handler);

    // Configures and starts the session at `position`, or only re-applies the torch when it already
    // runs there. Throws CaptureError (noCamera, failed, notRunning).
    [[nodiscard]] QCoro::Task<TorchReport> start(CameraPosition position, bool torchEnabled, float level);
    [[nodiscard]] QCoro::Task<TorchReport> setTorch(bool enabled, float level);
    // The JPEG bytes of the first acceptable frame. Throws CaptureError (notRunning, timeout, stopped).
    [[nodiscard]] QCoro::Task<QByteArray> takeJPEG();
    [[nodiscard]] QCoro::Task<> stop();
    // Resumes once every job queued on the capture and video queues before it has run (for tests and
    // an orderly shutdown).
    [[nodiscard]] QCoro::Task<> drain();

    // The live preview feed; it receives the session's frames whether or not a screen shows it.
    [[nodiscard]] QVideoSink* previewSink() const { return m_preview.get(); }

private:
    struct FrameGate {
        bool acceptingFrames = false;
        std::int64_t acceptAfterMs = INT64_MAX; // uptime; the distant future while closed
        bool buffersArePortrait = false;
        CameraPosition activePosition = CameraPosition::back;
        std::vector<std::shared_ptr<FrameWaiter>> waiters;
    };

    // Capture queue.
    TorchReport configureOnQueue(CameraPosition position, bool torchEnabled, float level);
    TorchReport configureFullyOnQueue(CameraPosition position, bool torchEnabled, float level);
    void ensureVideoOutput();
    void preferBGRA();
    bool orientVideoConnection(CameraPosition position);
    void tune(CameraDevice& camera);
    void orientPreviewOnQueue(CameraPosition position);
    // The torch request; a camera that does not answer is given up and reported as not running.
    TorchReport setTorchOnQueue(bool enabled, float level);
    // The torch table itself; throws CameraStalled.
    TorchReport torchOnQueue(bool enabled, float level);
    [[nodiscard]] TorchReport notRunningReport() const;
    void installSession(std::shared_ptr<CameraSession> session);
    // Gives up a camera that did not answer in time: the gate closes, session, camera and position are
    // forgotten (the next start makes fresh ones) and the stall is reported as a note.
    void abandonSessionOnQueue(const QString& operation);
    void turnTorchOffOnQueue();
    void quiesceVideoQueue();
    void stopOnQueue();
    void requestOnQueue(const std::shared_ptr<FrameWaiter>& waiter);
    void attachFrameHandler();
    void detachFrameHandler();

    // Video queue.
    void admit(const std::shared_ptr<FrameWaiter>& waiter);
    void ingest(const CameraFrame& frame);
    void timeout(const std::shared_ptr<FrameWaiter>& waiter);
    void cancelWaiters(const CaptureError& error);

    CameraBackend& m_backend;
    Scheduler& m_scheduler;
    std::shared_ptr<SessionNotes> m_notes = std::make_shared<SessionNotes>();
    std::shared_ptr<CameraSession> m_session; // null after a camera that hung, until the next start
    std::unique_ptr<QVideoSink> m_preview;

    // Capture queue state.
    std::shared_ptr<CameraDevice> m_device; // the last configuration's camera; cleared only for one that hung
    std::optional<CameraPosition> m_position;
    float m_torchLevel = 0.0f;
    bool m_startAttempted = false; // the configuration under way has asked the session to start

    // Video queue state.
    FrameGate m_gate;

    // Declared last: destroyed first, while everything their jobs touch still exists.
    std::unique_ptr<SerialQueue> m_video;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace somvale
