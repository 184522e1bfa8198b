/*
 * Implements the controller's camera, torch, audio and aim-scan interfaces on top of the device
 * classes. Three adapters hold a plain reference to an object owned elsewhere, while the scanner
 * shares ownership of its optional analyzer. The device classes are only declared here, so
 * including this header does not pull in their definitions; the method bodies that need them are
 * in the source file.
 */
#pragma once

#include "controller/aim_scan_service.h"
#include "controller/camera_service.h"
#include "controller/night_audio_service.h"
#include "controller/torch_tester.h"

#include <memory>

namespace somvale {

// Can stay incomplete although a shared_ptr to it is a member below: a shared_ptr fixes its
// deleter when it is created, not where it is destroyed.
class AimAnalyzer;
class FrameCapture;
class NightAudio;
class RearTorch;

// The landed device services behind the controller's seams. Each adapter only forwards: the services
// already resume their callers through the event queue. The services must outlive their adapters.

class FrameCaptureCameraService final : public CameraService {
public:
    explicit FrameCaptureCameraService(FrameCapture& capture)
        : m_capture(capture) {}

    void setSessionHandler(SessionNotes::Handler handler) override;
    QCoro::Task<TorchReport> start(CameraPosition position, bool torchEnabled, float level) override;
    QCoro::Task<TorchReport> setTorch(bool enabled, float level) override;
    QCoro::Task<QByteArray> takeJPEG() override;
    QCoro::Task<> stop() override;
    [[nodiscard]] QVideoSink* previewSink() const override;

private:
    // Being a reference, it cannot be pointed at another device later; a different capture needs a
    // new adapter.
    FrameCapture& m_capture;
};

class RearTorchTester final : public TorchTester {
public:
    explicit RearTorchTester(RearTorch& torch)
        : m_torch(torch) {}

    QCoro::Task<TorchReport> apply(bool enabled, float level) override;
    QCoro::Task<TorchReport> shutdown() override;

private:
    RearTorch& m_torch;
};

// Snore listening and the alarm go through the same audio object, so calls for one act on the
// device the other uses.
class NightAudioDevice final : public NightAudioService {
public:
    explicit NightAudioDevice(NightAudio& audio)
        : m_audio(audio) {}

    [[nodiscard]] SnoreSnapshot snapshot() const override;
    void setListenHandler(std::function<void(const QString& note)> handler) override;
    QCoro::Task<> startSnore() override;
    QCoro::Task<> stopSnore() override;
    QCoro::Task<> resetSnoreConfirmation() override;
    QCoro::Task<> prepareSessionForAlarm() override;
    void playAlarmOnMain(std::function<void(const QString& reason)> silent) override;
    void stopAlarm() override;
    [[nodiscard]] float outputVolume() const override;
    [[nodiscard]] SoundOutputState soundOutput() const override;

private:
    NightAudio& m_audio;
};

// The aim check on the thread pool, with the platform's analyzer unless another is given.
class AimScannerService final : public AimScanService {
public:
    // Leaves `m_analyzer` null, which `scan` takes as the request for the default analyzer.
    AimScannerService() = default;
    explicit AimScannerService(std::shared_ptr<const AimAnalyzer> analyzer)
        : m_analyzer(std::move(analyzer)) {}

    QCoro::Task<AimScan> scan(QImage image) override;

private:
    // Shared and const: several holders may use one analyzer, and the scanner keeps it alive
    // without changing it.
    std::shared_ptr<const AimAnalyzer> m_analyzer;
};

} // namespace somvale
