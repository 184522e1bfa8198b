#pragma once

#include "devices/torch_report.h"
#include "platform/camera/camera_device.h"

namespace somvale::TorchLighting {

// The level a torch is lit at: at least 0.01 (a NaN request too), at most the torch's maximum and 1.
[[nodiscard]] float usedLevel(float requested, const CameraDevice& camera);

// Lights `camera`'s torch at `requested` brought into range, for a camera known to have a torch.
// A camera that refuses the level gets plain torch mode on. Failure reports carry `failureLevel`,
// except the refusal of torch mode on, which carries the level that would have been used.
[[nodiscard]] TorchReport light(CameraDevice& camera, float requested, float failureLevel);

// Torch off where the camera has one; a camera that cannot be locked is left as it is.
void switchOff(CameraDevice& camera);

} // namespace somvale::TorchLighting
