#pragma once

#include "platform/camera/camera_device.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QVideoSink;

namespace somvale {

// The 32-bit BGRA pixel format's four-character code "BGRA".
inline constexpr std::uint32_t pixelFormatBGRA = 1111970369;

enum class SessionPreset { hd1280x720, vga640x480, high, photo };
enum class CameraOutputKind { video, photo };

// The link between the session and its video output or preview: rotation and mirroring.
class CameraConnection {
public:
    virtual ~CameraConnection() = default;
    [[nodiscard]] virtual bool supportsRotation(int degrees) const = 0;
    virtual void setRotation(int degrees) = 0;
    [[nodiscard]] virtual bool supportsMirroring() const = 0;
    virtual void setAutomaticallyAdjustsMirroring(bool automatic) = 0;
    virtual void setMirrored(bool mirrored) = 0;
};

// A connection whose frames arrive upright already (every camera and file source on this platform):
// rotation counts as applied, and mirroring is not offered.
class UprightConnection final : public CameraConnection {
public:
    [[nodiscard]] bool supportsRotation(int degrees) const override { return degrees == 90; }
    void setRotation(int) override {}
    [[nodiscard]] bool supportsMirroring() const override { return false; }
    void setAutomaticallyAdjustsMirroring(bool) override {}
    void setMirrored(bool) override {}
};

// One frame as the session hands it over. Rendering is deferred, so a frame nobody waits for costs
// nothing; render() gives a null image when the frame cannot be turned into one.
struct CameraFrame {
    bool hasImageBuffer = false;
    QSize size;
    std::function<QImage()> render;
};

// Something the system did to a running session, reported outside the service's own calls.
struct CameraSessionEvent {
    enum class Kind { interrupted, interruptionEnded, runtimeError };
    struct Error {
        QString domain;
        std::int64_t code = 0;
    };

    Kind kind = Kind::runtimeError;
    // For `interrupted`: the platform's reason number, absent when it gave none or no number.
    std::optional<std::int64_t> reason;
    // For `runtimeError`: absent when the platform gave no error.
    std::optional<Error> error;
};

// A capture session with at most one camera input, a video output, a photo output and a preview.
// Everything except the two handler setters is called on the owning service's queue.
class CameraSession {
public:
    using FrameHandler = std::function<void(const CameraFrame&)>;
    using EventHandler = std::function<void(const CameraSessionEvent&)>;

    virtual ~CameraSession() = default;

    [[nodiscard]] virtual bool isRunning() const = 0;
    // Returns once the session runs or has failed to start.
    virtual void startRunning() = 0;
    virtual void stopRunning() = 0;

    virtual void beginConfiguration() = 0;
    virtual void commitConfiguration() = 0;
    virtual void removeAllInputs() = 0;
    [[nodiscard]] virtual bool canSetPreset(SessionPreset preset) const = 0;
    virtual void setPreset(SessionPreset preset) = 0;
    [[nodiscard]] virtual bool canAddInput(const CameraDevice& camera) const = 0;
    virtual void addInput(std::shared_ptr<CameraDevice> camera) = 0;
    [[nodiscard]] virtual bool hasOutput(CameraOutputKind kind) const = 0;
    [[nodiscard]] virtual bool canAddOutput(CameraOutputKind kind) const = 0;
    virtual void addOutput(CameraOutputKind kind) = 0;

    // The video output: late frames are dropped instead of queued when set.
    virtual void setDiscardsLateFrames(bool discard) = 0;
    [[nodiscard]] virtual QList<std::uint32_t> availablePixelFormats() const = 0;
    virtual void setPixelFormat(std::uint32_t fourCharacterCode) = 0;
    // Null when the output or the preview has no connection (no input yet).
    [[nodiscard]] virtual CameraConnection* videoConnection() = 0;
    [[nodiscard]] virtual CameraConnection* previewConnection() = 0;

    // The preview feed: every frame of the running session is also set on `sink` (on its own thread),
    // whether or not a screen shows it. Null detaches.
    virtual void setPreviewSink(QVideoSink* sink) = 0;
    // Video frames go to `handler` on `context`'s thread; a null handler detaches. Thread-safe.
    virtual void setFrameHandler(FrameHandler handler, QObject* context) = 0;
    // Events go to `handler` on whatever thread the platform reports them; null removes. Thread-safe.
    virtual void setEventHandler(EventHandler handler) = 0;
};

} // namespace somvale
