#pragma once

#include <QString>

#include <optional>

namespace somvale {

// The platform's camera positions, with their numeric values.
enum class CameraPosition { unspecified = 0, back = 1, front = 2 };

// One camera and its torch. Used only on the thread of the service that holds it.
class CameraDevice {
public:
    // Automatic adjustments a camera may offer; tune-up turns on whichever are supported.
    enum class Adjustment { continuousAutoFocus, continuousAutoExposure, lowLightBoost };

    virtual ~CameraDevice() = default;

    // Unspecified for a camera that does not say where it points (an ordinary webcam).
    [[nodiscard]] virtual CameraPosition position() const = 0;

    // Makes the camera's input; the error's description when the camera cannot be opened.
    [[nodiscard]] virtual std::optional<QString> openInput() = 0;

    [[nodiscard]] virtual bool hasTorch() const = 0;
    [[nodiscard]] virtual bool supportsTorchOn() const = 0;
    // The highest level the torch takes right now, as a fraction of its full level.
    [[nodiscard]] virtual float maxTorchLevel() const = 0;
    // The error's description when the camera cannot be locked for configuration.
    [[nodiscard]] virtual std::optional<QString> lockForConfiguration() = 0;
    virtual void unlockForConfiguration() = 0;
    // Torch on at `level` (locked); false when the torch refuses levels or the level.
    [[nodiscard]] virtual bool setTorchOnWithLevel(float level) = 0;
    // Plain torch on or off (locked).
    virtual void setTorchMode(bool on) = 0;

    [[nodiscard]] virtual bool supports(Adjustment adjustment) const = 0;
    virtual void enable(Adjustment adjustment) = 0;
};

} // namespace somvale
