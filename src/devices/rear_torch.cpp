#include "rear_torch.h"

#include "devices/torch_lighting.h"
#include "platform/camera/camera_stalled.h"

#include <QtGlobal>

namespace somvale {

RearTorch::RearTorch(CameraBackend& backend)
    : m_backend(backend)
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("app.somvale.rear-torch"))) {}

RearTorch::~RearTorch() {
    // A torch left lit by a tester that is gone could not be switched off any more.
    m_queue->post([this] {
        try {
            turnOffOnQueue();
        } catch (const CameraStalled&) {
            qWarning("Rear torch: the camera did not answer in time; its session is left behind");
        }
    });
    m_queue.reset();
}

QCoro::Task<TorchReport> RearTorch::apply(bool enabled, float level) {
    // Awaited as a named task: g++ 12 can destroy temporaries inside a co_await expression twice.
    auto applying = m_queue->run([this, enabled, level] { return applyOnQueue(enabled, level); });
    co_return co_await applying;
}

QCoro::Task<TorchReport> RearTorch::shutdown() {
    auto shuttingDown = m_queue->run([this] { return shutdownOnQueue(); });
    co_return co_await shuttingDown;
}

TorchReport RearTorch::applyOnQueue(bool enabled, float level) {
    try {
        return lightOnQueue(enabled, level);
    } catch (const CameraStalled&) {
        abandonOnQueue();
        return notRunningReport(level);
    }
}

TorchReport RearTorch::notRunningReport(float level) {
    return {false, level, false, TorchTexts::cameraNotRunning.toString(),
            TorchTexts::rearSessionNotRunning.toString()};
}

void RearTorch::abandonOnQueue() {
    // The handlers go through no camera call; the camera and session are simply let go of, and the
    // next lighting builds fresh ones.
    qWarning("Rear torch: the camera did not answer in time; it is given up and made afresh next time");
    m_session.reset();
    m_device.reset();
    m_configured = false;
}

TorchReport RearTorch::lightOnQueue(bool enabled, float level) {
    const QString unavailable = TorchTexts::unavailable.toString();
    if (const std::optional<QString> error = configureOnQueue())
        return {false, level, false, unavailable, *error};
    if (!m_device)
        return {false, level, false, unavailable, TorchTexts::noRearCamera.toString()};
    if (!m_device->hasTorch())
        return {false, level, false, TorchTexts::noTorch.toString(),
                TorchTexts::noLightToTry.toString()};
    if (!m_session || !m_session->isRunning())
        return notRunningReport(level);
    if (!enabled) {
        turnOffOnQueue();
        return {false, level, m_device->supportsTorchOn(), TorchTexts::off.toString(), std::nullopt};
    }

    return TorchLighting::light(*m_device, level, level);
}

TorchReport RearTorch::shutdownOnQueue() {
    bool supportsLevel = false;
    try {
        turnOffOnQueue();
        supportsLevel = m_device && m_device->supportsTorchOn();
    } catch (const CameraStalled&) {
        abandonOnQueue(); // the back camera is let go of all the same
    }
    return {false, 0.0f, supportsLevel, TorchTexts::off.toString(), std::nullopt};
}

std::optional<QString> RearTorch::configureOnQueue() {
    // A session that does not run is stopped and dropped at once, so it cannot come up later with
    // nobody holding it; the next lighting builds a new one.
    if (m_configured) {
        if (m_session && !m_session->isRunning())
            m_session->startRunning();
        if (m_session && m_session->isRunning())
            return std::nullopt;
        turnOffSessionOnQueue(true);
        return TorchTexts::sessionDidNotStart.toString();
    }

    const std::shared_ptr<CameraDevice> camera = m_backend.defaultCamera(CameraPosition::back);
    if (!camera)
        return TorchTexts::noRearCameraToTry.toString();

    const std::shared_ptr<CameraSession> session = m_backend.createSession();
    session->beginConfiguration();
    if (session->canSetPreset(SessionPreset::photo))
        session->setPreset(SessionPreset::photo);
    else if (session->canSetPreset(SessionPreset::high))
        session->setPreset(SessionPreset::high);
    if (const std::optional<QString> error = camera->openInput()) {
        session->commitConfiguration();
        return TorchTexts::rearOpenFailedPrefix.toString() + *error;
    }
    if (!session->canAddInput(*camera)) {
        session->commitConfiguration();
        return TorchTexts::rearCannotJoin.toString();
    }
    session->addInput(camera);
    if (session->canAddOutput(CameraOutputKind::photo))
        session->addOutput(CameraOutputKind::photo);
    session->commitConfiguration();
    session->startRunning();

    m_session = session;
    m_device = camera;
    m_configured = true;
    if (m_session->isRunning())
        return std::nullopt;
    turnOffSessionOnQueue(true);
    return TorchTexts::sessionDidNotStart.toString();
}

void RearTorch::turnOffOnQueue() {
    if (m_device)
        TorchLighting::switchOff(*m_device);
    turnOffSessionOnQueue();
}

void RearTorch::turnOffSessionOnQueue(bool evenIfNotRunning) {
    if (m_session && (evenIfNotRunning || m_session->isRunning()))
        m_session->stopRunning();
    m_configured = false;
    m_session.reset();
}

} // namespace somvale
