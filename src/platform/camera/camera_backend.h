#pragma once

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_session.h"
#include "platform/camera/camera_stalled.h"

#include <memory>

namespace somvale {

// Where cameras and capture sessions come from: the real cameras of the machine, a simulated camera,
// or a fake in tests. Called on the queue of the service that asks. Any call of a backend, or of its
// cameras and sessions, may throw CameraStalled when the camera does not answer in time.
class CameraBackend {
public:
    virtual ~CameraBackend() = default;

    // The default wide-angle camera for video at `position`; null when there is none. A camera that
    // reports no position serves either side.
    [[nodiscard]] virtual std::shared_ptr<CameraDevice> defaultCamera(CameraPosition position) = 0;
    [[nodiscard]] virtual std::shared_ptr<CameraSession> createSession() = 0;
};

} // namespace somvale
