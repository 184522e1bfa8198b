#pragma once

#include "platform/camera/camera_backend.h"
#include "platform/tasks/scheduler.h"

#include <memory>

namespace somvale {

// Names the folder of images the simulated camera serves; when set and not empty, it replaces the
// machine's cameras.
inline constexpr char simulatedCameraVariable[] = "SOMVALE_SIMULATED_CAMERA";

// The simulated camera when SOMVALE_SIMULATED_CAMERA names a folder, the machine's cameras otherwise.
[[nodiscard]] std::unique_ptr<CameraBackend> createCameraBackend(Scheduler& scheduler);

} // namespace somvale
