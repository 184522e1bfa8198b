#pragma once

#include "platform/camera/camera_backend.h"
#include "platform/tasks/scheduler.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace somvale {

// A camera for machines without one: it serves the image files of a folder in turn, one file per
// frame, at a steady frame rate, as a camera would. The camera reports no position (it serves either
// side) and has no torch. A missing folder, or one without image files, means no camera.
class SimulatedCameraBackend final : public CameraBackend {
public:
    static constexpr std::chrono::milliseconds defaultFrameInterval{200};

    SimulatedCameraBackend(QString folder, Scheduler& scheduler,
                           std::chrono::milliseconds frameInterval = defaultFrameInterval);
    ~SimulatedCameraBackend() override;

    std::shared_ptr<CameraDevice> defaultCamera(CameraPosition position) override;
    std::shared_ptr<CameraSession> createSession() override;

    // The folder's image files in the order they are served (by name).
    [[nodiscard]] static QStringList imageFiles(const QString& folder);

private:
    QString m_folder;
    Scheduler& m_scheduler;
    std::chrono::milliseconds m_frameInterval;
};

} // namespace somvale
