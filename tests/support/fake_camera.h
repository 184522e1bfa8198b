#pragma once

#include "platform/camera/camera_backend.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace somvale::test {

// A camera whose answers the test sets. The knobs are set before the service uses the camera; the
// records are read after the service's call has returned.
class FakeCameraDevice final : public CameraDevice {
public:
    explicit FakeCameraDevice(CameraPosition reported)
        : reportedPosition(reported)
    {
    }

    // Knobs.
    CameraPosition reportedPosition;
    std::optional<QString> inputError;
    std::optional<QString> lockError;
    bool torch = true;
    bool torchOnSupported = true;
    bool refusesLevel = false;
    float maxLevel = 1.0f;
    std::set<Adjustment> supportedAdjustments{Adjustment::continuousAutoFocus,
                                              Adjustment::continuousAutoExposure, Adjustment::lowLightBoost};

    // Records.
    bool torchLit = false;
    float litLevel = 0.0f;
    int lockCount = 0;
    int unlockCount = 0;
    int inputsOpened = 0;
    std::set<Adjustment> enabledAdjustments;

    CameraPosition position() const override { return reportedPosition; }
    std::optional<QString> openInput() override;
    bool hasTorch() const override { return torch; }
    bool supportsTorchOn() const override { return torchOnSupported; }
    float maxTorchLevel() const override { return maxLevel; }
    std::optional<QString> lockForConfiguration() override;
    void unlockForConfiguration() override { ++unlockCount; }
    bool setTorchOnWithLevel(float level) override;
    void setTorchMode(bool on) override;
    bool supports(Adjustment adjustment) const override { return supportedAdjustments.count(adjustment) > 0; }
    void enable(Adjustment adjustment) override { enabledAdjustments.insert(adjustment); }
};

class FakeCameraConnection final : public CameraConnection {
public:
    bool rotationSupported = true;
    bool mirroringSupported = true;
    int rotation = 0;
    bool automaticMirroring = true;
    bool mirrored = true;

    bool supportsRotation(int degrees) const override { return rotationSupported && degrees == 90; }
    void setRotation(int degrees) override { rotation = degrees; }
    bool supportsMirroring() const override { return mirroringSupported; }
    void setAutomaticallyAdjustsMirroring(bool automatic) override { automaticMirroring = automatic; }
    void setMirrored(bool value) override { mirrored = value; }
};

// A session that runs when started (unless told to fail) and delivers the frames the test hands it.
class FakeCameraSession final : public CameraSession {
public:
    // Knobs.
    std::set<SessionPreset> acceptedPresets{SessionPreset::hd1280x720, SessionPreset::vga640x480,
                                            SessionPreset::high, SessionPreset::photo};
    bool acceptsInput = true;
    bool acceptsVideoOutput = true;
    // When set, the video output is accepted only at this preset.
    std::optional<SessionPreset> videoOutputNeedsPreset;
    bool acceptsPhotoOutput = true;
    bool failsToStart = false;
    // startRunning() returns before the session runs; comeUp() lets it run later, unless stopped.
    bool startsLate = false;
    QList<std::uint32_t> pixelFormats{0x34325659 /* 420v */, pixelFormatBGRA};
    bool hasConnections = true;
    FakeCameraConnection video;
    FakeCameraConnection preview;
    // Runs inside beginConfiguration(), on the service's queue (a test may block it there).
    std::function<void()> onBeginConfiguration;
    // Calls that do not answer in time, as a backend with bounded calls reports them: the first one
    // named here ("isRunning", "start", "stop", "begin") throws CameraStalled, and from then on every
    // call of the session does.
    std::set<QString> stallsOn;

    // Records.
    std::optional<SessionPreset> preset;
    std::vector<std::shared_ptr<CameraDevice>> inputs;
    std::set<CameraOutputKind> outputs;
    bool discardsLateFrames = false;
    std::optional<std::uint32_t> pixelFormat;
    int openConfigurations = 0; // begun and not yet committed
    int startCount = 0;
    int stopCount = 0;
    QStringList log; // "begin", "commit", "start", "stop", "removeInputs", "addInput"

    // Test controls. deliver() runs the frame handler on its queue and returns once it has run; false
    // when no handler is attached.
    bool deliver(const CameraFrame& frame);
    // Reports an event the way the platform would, on the calling thread.
    void report(const CameraSessionEvent& event);
    // Whether it runs, without counting as a call of the service (no stall).
    [[nodiscard]] bool hasStalled() const { return m_stalled; }
    // The system stops the session by itself.
    void stopBySystem() { m_running = false; }
    // A late start completes now, unless the session was stopped since.
    void comeUp();
    [[nodiscard]] bool hasFrameHandler() const;
    [[nodiscard]] QVideoSink* previewSink() const { return m_previewSink; }

    bool isRunning() const override;
    void startRunning() override;
    void stopRunning() override;
    void beginConfiguration() override;
    void commitConfiguration() override;
    void removeAllInputs() override;
    bool canSetPreset(SessionPreset value) const override { return acceptedPresets.count(value) > 0; }
    void setPreset(SessionPreset value) override { preset = value; }
    bool canAddInput(const CameraDevice& camera) const override;
    void addInput(std::shared_ptr<CameraDevice> camera) override;
    bool hasOutput(CameraOutputKind kind) const override { return outputs.count(kind) > 0; }
    bool canAddOutput(CameraOutputKind kind) const override;
    void addOutput(CameraOutputKind kind) override { outputs.insert(kind); }
    void setDiscardsLateFrames(bool discard) override { discardsLateFrames = discard; }
    QList<std::uint32_t> availablePixelFormats() const override { return pixelFormats; }
    void setPixelFormat(std::uint32_t code) override { pixelFormat = code; }
    CameraConnection* videoConnection() override { return hasConnections ? &video : nullptr; }
    CameraConnection* previewConnection() override { return hasConnections ? &preview : nullptr; }
    void setPreviewSink(QVideoSink* sink) override { m_previewSink = sink; }
    void setFrameHandler(FrameHandler handler, QObject* context) override;
    void setEventHandler(EventHandler handler) override;

private:
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_startPending = false;
    mutable std::atomic<bool> m_stalled = false;
    void answer(const QString& call) const;
    QVideoSink* m_previewSink = nullptr;
    mutable std::mutex m_mutex;
    FrameHandler m_frameHandler;
    QPointer<QObject> m_frameContext;
    EventHandler m_eventHandler;
};

class FakeCameraBackend final : public CameraBackend {
public:
    // A camera reporting `reported`; it serves that side, or either side when unspecified.
    std::shared_ptr<FakeCameraDevice> addCamera(CameraPosition reported);
    void removeCameras();
    // Applied to every session made after it is set (the knobs of a fresh session otherwise).
    std::function<void(FakeCameraSession&)> configureSession;
    // Keeps every session alive after its owner lets go, so a test can still look at it.
    bool keepsSessions = false;

    [[nodiscard]] int lookups() const { return m_lookups; }
    [[nodiscard]] int sessionsCreated() const;
    // The most recent session, while its owner still holds it.
    [[nodiscard]] std::shared_ptr<FakeCameraSession> lastSession() const;

    std::shared_ptr<CameraDevice> defaultCamera(CameraPosition position) override;
    std::shared_ptr<CameraSession> createSession() override;

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<FakeCameraDevice>> m_cameras;
    std::vector<std::weak_ptr<FakeCameraSession>> m_sessions;
    std::vector<std::shared_ptr<FakeCameraSession>> m_kept;
    std::atomic<int> m_lookups = 0;
};

// Frames for tests.
[[nodiscard]] CameraFrame frameOf(const QImage& image);
[[nodiscard]] CameraFrame frameWithoutImage();
// A frame of `size` whose rendering fails.
[[nodiscard]] CameraFrame frameFailingToRender(QSize size);
// A solid image, `left` on its left half and `right` on its right half.
[[nodiscard]] QImage twoColourImage(QSize size, QColor left, QColor right);

} // namespace somvale::test
