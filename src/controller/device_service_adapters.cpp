/*
 * Hands the controller's calls on to the camera, torch and audio objects, and runs the aim scan in
 * the background. The forwarding methods return the device's own task and are not coroutines
 * themselves, so they add no suspension of their own. Only the scan is a coroutine, because it has
 * to wait for a future and turn it into a task.
 */
#include "controller/device_service_adapters.h"

#include "devices/frame_capture.h"
#include "devices/night_audio.h"
#include "devices/rear_torch.h"
#include "platform/tasks/resume_on_caller.h"
#include "policies/aim_scanner.h"

namespace somvale {

void FrameCaptureCameraService::setSessionHandler(SessionNotes::Handler handler) {
    // An empty handler is passed on like any other, which is how GuardModel's destructor detaches
    // itself through the camera interface.
    m_capture.setSessionHandler(std::move(handler));
}

QCoro::Task<TorchReport> FrameCaptureCameraService::start(CameraPosition position, bool torchEnabled,
                                                          float level) {
    return m_capture.start(position, torchEnabled, level);
}

QCoro::Task<TorchReport> FrameCaptureCameraService::setTorch(bool enabled, float level) {
    return m_capture.setTorch(enabled, level);
}

QCoro::Task<QByteArray> FrameCaptureCameraService::takeJPEG() {
    return m_capture.takeJPEG();
}

QCoro::Task<> FrameCaptureCameraService::stop() {
    return m_capture.stop();
}

QVideoSink* FrameCaptureCameraService::previewSink() const {
    // The pointer is lent by the capture object; the adapter neither stores nor owns the sink.
    return m_capture.previewSink();
}

QCoro::Task<TorchReport> RearTorchTester::apply(bool enabled, float level) {
    return m_torch.apply(enabled, level);
}

QCoro::Task<TorchReport> RearTorchTester::shutdown() {
    return m_torch.shutdown();
}

SnoreSnapshot NightAudioDevice::snapshot() const {
    return m_audio.snapshot();
}

void NightAudioDevice::setListenHandler(std::function<void(const QString& note)> handler) {
    m_audio.setListenHandler(std::move(handler));
}

QCoro::Task<> NightAudioDevice::startSnore() {
    return m_audio.startSnore();
}

QCoro::Task<> NightAudioDevice::stopSnore() {
    return m_audio.stopSnore();
}

QCoro::Task<> NightAudioDevice::resetSnoreConfirmation() {
    return m_audio.resetSnoreConfirmation();
}

QCoro::Task<> NightAudioDevice::prepareSessionForAlarm() {
    return m_audio.prepareSessionForAlarm();
}

void NightAudioDevice::playAlarmOnMain(std::function<void(const QString& reason)> silent) {
    m_audio.playAlarmOnMain(std::move(silent));
}

void NightAudioDevice::stopAlarm() {
    m_audio.stopAlarm();
}

SoundOutputState NightAudioDevice::soundOutput() const {
    return m_audio.soundOutput();
}

float NightAudioDevice::outputVolume() const {
    return m_audio.outputVolume();
}

// A null `m_analyzer` selects the overload that takes none. The image is moved in both branches,
// but only one of them runs.
QCoro::Task<AimScan> AimScannerService::scan(QImage image) {
    auto future = m_analyzer ? AimScanner::evaluateInBackground(std::move(image), m_analyzer)
                             : AimScanner::evaluateInBackground(std::move(image));
    // Always through the event queue, even when the scan has already finished.
    ResumeOnCaller<AimScan> finished(future);
    // `finished` lives in the coroutine's frame, so it lasts through the wait. No member is read
    // after the wait; `m_analyzer` is needed only to start the scan.
    co_return co_await finished;
}

} // namespace somvale
