/*
 * Chooses the camera source from an environment variable read at each call; unset and empty both
 * give the machine's cameras, which do not use the scheduler.
 */
#include "platform/camera/camera_backend_factory.h"

#include "platform/camera/qt_camera_backend.h"
#include "platform/camera/simulated_camera_backend.h"

#include <QtGlobal>

namespace somvale {

std::unique_ptr<CameraBackend> createCameraBackend(Scheduler& scheduler)
{
    const QString folder = qEnvironmentVariable(simulatedCameraVariable);
    if (!folder.isEmpty())
        return std::make_unique<SimulatedCameraBackend>(folder, scheduler);
    return std::make_unique<QtCameraBackend>();
}

} // namespace somvale
