#pragma once

#include "devices/torch_report.h"
#include "platform/camera/camera_backend.h"
#include "platform/tasks/serial_queue.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace somvale {

// Lights the back camera's torch while the camera service does not run, so the user can try the level
// before a night. It holds a capture session of its own on the back camera, built on the first
// lighting and dropped when the torch goes off. Every result is a report; nothing is thrown.
class RearTorch {
public:
    explicit RearTorch(CameraBackend& backend);
    ~RearTorch();
    RearTorch(const RearTorch&) = delete;
    RearTorch& operator=(const RearTorch&) = delete;

    [[nodiscard]] QCoro::Task<TorchReport> apply(bool enabled, float level);
    // Torch off and session dropped, so the camera service can take the back camera.
    [[nodiscard]] QCoro::Task<TorchReport> shutdown();

private:
    // A camera that does not answer in time is given up (the next lighting starts afresh) and
    // reported as a session that does not run.
    TorchReport applyOnQueue(bool enabled, float level);
    TorchReport lightOnQueue(bool enabled, float level);
    [[nodiscard]] static TorchReport notRunningReport(float level);
    void abandonOnQueue();
    TorchReport shutdownOnQueue();
    // Nothing when a running session is ready, else the error text.
    std::optional<QString> configureOnQueue();
    void turnOffOnQueue();
    // Stops and drops the session; `evenIfNotRunning` also stops one that may still be coming up.
    void turnOffSessionOnQueue(bool evenIfNotRunning = false);

    CameraBackend& m_backend;
    std::shared_ptr<CameraSession> m_session;
    std::shared_ptr<CameraDevice> m_device; // kept after the session is dropped
    bool m_configured = false;
    std::unique_ptr<SerialQueue> m_queue; // declared last: its remaining jobs run before the rest goes
};

} // namespace somvale
