/*
 * Switches a camera's torch on at a level brought into range, or off; the outcome of lighting
 * comes back as a TorchReport.
 */
#include "torch_lighting.h"

#include <algorithm>

namespace somvale::TorchLighting {

// With a torch maximum of 0.6, a request of 0.8 gives 0.6 and one of 0 gives 0.01.
float usedLevel(float requested, const CameraDevice& camera) {
    // 0.01 first: std::max keeps its first argument when the other is NaN.
    return std::min(std::max(0.01f, requested), std::min(camera.maxTorchLevel(), 1.0f));
}

TorchReport light(CameraDevice& camera, float requested, float failureLevel) {
    const float used = usedLevel(requested, camera);
    if (!camera.supportsTorchOn())
        return {false, used, false, TorchTexts::cannotTurnOn.toString(),
                TorchTexts::onNotSupported.toString()};
    if (const std::optional<QString> lockError = camera.lockForConfiguration())
        return {false, failureLevel, false, TorchTexts::setFailed.toString(), *lockError};
    if (!camera.setTorchOnWithLevel(used)) {
        // Plain on mode takes no level, so the report says 1.0 with supportsLevel false, whatever
        // was requested.
        camera.setTorchMode(true);
        camera.unlockForConfiguration();
        return {true, 1.0f, false, TorchTexts::onOffOnly.toString(), std::nullopt};
    }
    camera.unlockForConfiguration();
    return {true, used, true, torchLevelStatus(used), std::nullopt};
}

void switchOff(CameraDevice& camera) {
    // lockForConfiguration() gives an error text on failure, so a value here means there is no
    // lock to release.
    if (!camera.hasTorch() || camera.lockForConfiguration())
        return;
    camera.setTorchMode(false);
    camera.unlockForConfiguration();
}

} // namespace somvale::TorchLighting
