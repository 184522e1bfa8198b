#include "frame_capture.h"

#include "devices/frame_capture_jpeg.h"
#include "devices/torch_lighting.h"
#include "platform/camera/camera_stalled.h"
#include "platform/tasks/resume_on_caller.h"
#include "policies/torch_level.h"

#include <QVideoSink>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace somvale {

namespace {

const QString torchOff = TorchTexts::off.toString();

// Lifts the note suppression on every way out of a full configuration, a failed one included.
class LiftSuppression {
public:
    explicit LiftSuppression(SessionNotes& notes)
        : m_notes(notes) {}
    ~LiftSuppression() { m_notes.setSuppressed(false); }
    LiftSuppression(const LiftSuppression&) = delete;
    LiftSuppression& operator=(const LiftSuppression&) = delete;

private:
    SessionNotes& m_notes;
};

} // namespace

FrameCapture::FrameCapture(CameraBackend& backend, Scheduler& scheduler)
    : m_backend(backend)
    , m_scheduler(scheduler)
    , m_preview(std::make_unique<QVideoSink>())
    , m_video(std::make_unique<SerialQueue>(QStringLiteral("app.somvale.capture.video")))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("app.somvale.capture"))) {
    try {
        installSession(backend.createSession());
    } catch (const CameraStalled&) {
        // Made again at the first start.
        qWarning("Camera: the session could not be made in time; the first start tries again");
    }
}

FrameCapture::~FrameCapture() {
    if (m_session) {
        m_session->setEventHandler({});
        m_session->setFrameHandler({}, nullptr);
    }
    m_queue->post([this] {
        // Nobody is left waiting forever for a still of a service that is gone.
        quiesceVideoQueue();
        try {
            if (m_session && m_session->isRunning())
                m_session->stopRunning();
        } catch (const CameraStalled&) {
            qWarning("Camera: the session did not stop in time; it is left behind");
        }
    });
    m_queue.reset(); // runs what is queued, the teardown above last
    m_video.reset();
    if (m_session)
        m_session->setPreviewSink(nullptr);
}

void FrameCapture::setSessionHandler(SessionNotes::Handler handler) {
    m_notes->setHandler(std::move(handler));
}

QCoro::Task<TorchReport> FrameCapture::start(CameraPosition position, bool torchEnabled, float level) {
    // Awaited as a named task: g++ 12 can destroy temporaries inside a co_await expression twice.
    auto configuring = m_queue->run(
        [this, position, torchEnabled, level] { return configureOnQueue(position, torchEnabled, level); });
    co_return co_await configuring;
}

QCoro::Task<TorchReport> FrameCapture::setTorch(bool enabled, float level) {
    auto torch = m_queue->run([this, enabled, level] { return setTorchOnQueue(enabled, level); });
    co_return co_await torch;
}

QCoro::Task<QByteArray> FrameCapture::takeJPEG() {
    auto once = std::make_shared<ResumeOnce>();
    auto waiter = std::make_shared<FrameWaiter>(FrameWaiter{once});
    QFuture<QByteArray> future = once->future();
    // The time-out covers the whole request from this call on, also while a start or a stop that
    // is slow to finish keeps the request from reaching the capture queue.
    const Scheduler::TimerId timer =
        m_scheduler.schedule(frameTimeout, m_video->context(), [this, waiter] { timeout(waiter); });
    once->whenResolved([scheduler = &m_scheduler, timer] { scheduler->cancel(timer); });
    m_queue->post([this, waiter] { requestOnQueue(waiter); });
    ResumeOnCaller<QByteArray> resume(std::move(future)); // named: see ResumeOnCaller
    co_return co_await resume;
}

QCoro::Task<> FrameCapture::stop() {
    auto stopping = m_queue->run([this] { stopOnQueue(); });
    co_await stopping;
}

QCoro::Task<> FrameCapture::drain() {
    auto draining = m_queue->run([this] { m_video->submit([] {}).waitForFinished(); });
    co_await draining;
}

void FrameCapture::installSession(std::shared_ptr<CameraSession> session) {
    m_session = std::move(session);
    m_session->setPreviewSink(m_preview.get());
    // The observer holds the notes weakly: an event reported after the service is gone does nothing.
    std::weak_ptr<SessionNotes> notes = m_notes;
    m_session->setEventHandler([notes](const CameraSessionEvent& event) {
        if (const auto alive = notes.lock())
            alive->report(event);
    });
}

void FrameCapture::abandonSessionOnQueue(const QString& operation) {
    qWarning("Camera: %s did not finish in time; the camera is given up and made afresh at the next start",
             qUtf8Printable(operation));
    quiesceVideoQueue();
    if (m_session) {
        // Handlers and the preview go through no camera call, so they are let go of safely.
        m_session->setFrameHandler({}, nullptr);
        m_session->setEventHandler({});
        m_session->setPreviewSink(nullptr);
    }
    m_session.reset();
    m_device.reset();
    m_position.reset();
    m_notes->reportStall(operation);
}

// --- capture queue ---

TorchReport FrameCapture::configureOnQueue(CameraPosition position, bool torchEnabled, float level) {
    try {
        // Already live at this camera: only the torch changes; the gate and a pending still stay.
        if (m_session && m_position && *m_position == position && m_session->isRunning())
            return torchOnQueue(torchEnabled, level);

        m_notes->setSuppressed(true);
        const LiftSuppression lift(*m_notes);
        if (!m_session)
            installSession(m_backend.createSession()); // a fresh one after a camera that hung
        try {
            return configureFullyOnQueue(position, torchEnabled, level);
        } catch (...) {
            // A failed start leaves nothing behind: no frame handler, no position and no session left
            // running or still coming up, so the next start configures afresh.
            detachFrameHandler();
            m_position.reset();
            if (m_startAttempted || m_session->isRunning())
                m_session->stopRunning();
            throw;
        }
    } catch (const CameraStalled&) {
        // A camera that does not answer: the start gives up as one whose session does not run.
        abandonSessionOnQueue(QStringLiteral("start"));
        throw CaptureError::notRunning();
    }
}

TorchReport FrameCapture::configureFullyOnQueue(CameraPosition position, bool torchEnabled, float level) {
    m_startAttempted = false;
    detachFrameHandler();
    quiesceVideoQueue();
    if (m_session->isRunning())
        m_session->stopRunning();

    m_session->beginConfiguration();
    m_session->removeAllInputs();
    for (const SessionPreset preset :
         {SessionPreset::hd1280x720, SessionPreset::vga640x480, SessionPreset::high}) {
        if (m_session->canSetPreset(preset)) {
            m_session->setPreset(preset);
            break;
        }
    }
    const std::shared_ptr<CameraDevice> camera = m_backend.defaultCamera(position);
    if (!camera) {
        m_session->commitConfiguration();
        throw CaptureError::noCamera();
    }
    if (const std::optional<QString> error = camera->openInput()) {
        m_session->commitConfiguration();
        throw CaptureError::failed(*error);
    }
    if (!m_session->canAddInput(*camera)) {
        m_session->commitConfiguration();
        throw CaptureError::noCamera();
    }
    m_session->addInput(camera);
    try {
        ensureVideoOutput();
    } catch (...) {
        m_session->commitConfiguration();
        throw;
    }
    m_session->commitConfiguration();

    m_session->beginConfiguration();
    preferBGRA();
    const bool portrait = orientVideoConnection(position);
    m_session->commitConfiguration();

    m_device = camera;
    m_position = position;
    tune(*camera);
    attachFrameHandler();
    m_startAttempted = true;
    m_session->startRunning();
    m_notes->setSuppressed(false);
    if (!m_session->isRunning())
        throw CaptureError::notRunning();

    m_video
        ->submit([this, portrait, position] {
            m_gate.buffersArePortrait = portrait;
            m_gate.activePosition = position;
            m_gate.acceptingFrames = true;
            m_gate.acceptAfterMs = m_scheduler.uptimeMilliseconds() + warmUp.count();
        })
        .waitForFinished();
    orientPreviewOnQueue(position);
    return torchOnQueue(position == CameraPosition::back && torchEnabled, level);
}

void FrameCapture::ensureVideoOutput() {
    m_session->setDiscardsLateFrames(true);
    if (m_session->hasOutput(CameraOutputKind::video))
        return;
    if (!m_session->canAddOutput(CameraOutputKind::video) &&
        m_session->canSetPreset(SessionPreset::vga640x480))
        m_session->setPreset(SessionPreset::vga640x480);
    if (!m_session->canAddOutput(CameraOutputKind::video) && m_session->canSetPreset(SessionPreset::high))
        m_session->setPreset(SessionPreset::high);
    if (!m_session->canAddOutput(CameraOutputKind::video))
        throw CaptureError::noCamera();
    m_session->addOutput(CameraOutputKind::video);
}

void FrameCapture::preferBGRA() {
    if (m_session->availablePixelFormats().contains(pixelFormatBGRA))
        m_session->setPixelFormat(pixelFormatBGRA);
}

namespace {

// Rotation by 90 degrees where the connection offers it; front stills are never mirrored.
bool orientConnection(CameraConnection* connection, CameraPosition position) {
    if (!connection)
        return false;
    bool upright = false;
    if (connection->supportsRotation(90)) {
        connection->setRotation(90);
        upright = true;
    }
    if (position == CameraPosition::front && connection->supportsMirroring()) {
        connection->setAutomaticallyAdjustsMirroring(false);
        connection->setMirrored(false);
    }
    return upright;
}

} // namespace

bool FrameCapture::orientVideoConnection(CameraPosition position) {
    return orientConnection(m_session->videoConnection(), position);
}

void FrameCapture::orientPreviewOnQueue(CameraPosition position) {
    orientConnection(m_session->previewConnection(), position);
}

void FrameCapture::tune(CameraDevice& camera) {
    if (camera.lockForConfiguration())
        return;
    for (const auto adjustment :
         {CameraDevice::Adjustment::continuousAutoFocus, CameraDevice::Adjustment::continuousAutoExposure,
          CameraDevice::Adjustment::lowLightBoost}) {
        if (camera.supports(adjustment))
            camera.enable(adjustment);
    }
    camera.unlockForConfiguration();
}

TorchReport FrameCapture::setTorchOnQueue(bool enabled, float level) {
    try {
        return torchOnQueue(enabled, level);
    } catch (const CameraStalled&) {
        abandonSessionOnQueue(QStringLiteral("torch"));
        return notRunningReport();
    }
}

TorchReport FrameCapture::notRunningReport() const {
    return {false, m_torchLevel, false, TorchTexts::cameraNotRunning.toString(),
            TorchTexts::sessionNotRunning.toString()};
}

TorchReport FrameCapture::torchOnQueue(bool enabled, float level) {
    m_torchLevel = TorchLevel::clamp(level);
    if (!m_device)
        return {false, m_torchLevel, false, TorchTexts::unavailable.toString(), TorchTexts::cameraNotOpen.toString()};
    if (!m_session || !m_session->isRunning())
        return notRunningReport();

    // A camera that reports no position (a webcam) is at whichever side it was asked to serve.
    const CameraPosition side = m_device->position() != CameraPosition::unspecified
                                    ? m_device->position()
                                    : m_position.value_or(CameraPosition::unspecified);
    if (side != CameraPosition::back) {
        turnTorchOffOnQueue();
        return {false, 0.0f, false, torchOff, std::nullopt};
    }
    if (!m_device->hasTorch())
        return {false, m_torchLevel, false, TorchTexts::noTorch.toString(),
                TorchTexts::noLight.toString()};
    if (!enabled) {
        turnTorchOffOnQueue();
        return {false, m_torchLevel, true, torchOff, std::nullopt};
    }

    const TorchReport report = TorchLighting::light(*m_device, m_torchLevel, m_torchLevel);
    if (report.isOn && report.supportsLevel)
        m_torchLevel = report.level;
    return report;
}

void FrameCapture::turnTorchOffOnQueue() {
    if (m_device)
        TorchLighting::switchOff(*m_device);
}

void FrameCapture::quiesceVideoQueue() {
    m_video
        ->submit([this] {
            m_gate.acceptingFrames = false;
            m_gate.acceptAfterMs = INT64_MAX;
            cancelWaiters(CaptureError::stopped());
        })
        .waitForFinished();
}

void FrameCapture::stopOnQueue() {
    m_notes->setSuppressed(true); // until the next full configuration
    detachFrameHandler();
    quiesceVideoQueue();
    try {
        turnTorchOffOnQueue();
        if (m_session && m_session->isRunning())
            m_session->stopRunning();
        m_position.reset();
    } catch (const CameraStalled&) {
        // Abandoned: the caller goes on, and the next start begins from a fresh camera object.
        abandonSessionOnQueue(QStringLiteral("stop"));
    }
}

void FrameCapture::requestOnQueue(const std::shared_ptr<FrameWaiter>& waiter) {
    if (waiter->once->isResolved())
        return; // timed out while it waited for the capture queue
    bool running = false;
    try {
        running = m_session && m_session->isRunning();
    } catch (const CameraStalled&) {
        abandonSessionOnQueue(QStringLiteral("still"));
    }
    if (!running) {
        waiter->once->resume(CaptureError::notRunning());
        return;
    }
    m_video->post([this, waiter] { admit(waiter); });
}

void FrameCapture::attachFrameHandler() {
    m_session->setFrameHandler([this](const CameraFrame& frame) { ingest(frame); }, m_video->context());
}

void FrameCapture::detachFrameHandler() {
    if (m_session)
        m_session->setFrameHandler({}, nullptr);
}

// --- video queue ---

void FrameCapture::admit(const std::shared_ptr<FrameWaiter>& waiter) {
    if (waiter->once->isResolved())
        return; // timed out on its way here: it supersedes nobody
    if (!m_gate.acceptingFrames) {
        waiter->once->resume(CaptureError::notRunning());
        return;
    }
    cancelWaiters(CaptureError::stopped()); // the newest request wins
    m_gate.waiters.push_back(waiter);
}

void FrameCapture::ingest(const CameraFrame& frame) {
    if (!m_gate.acceptingFrames)
        return;
    if (m_scheduler.uptimeMilliseconds() < m_gate.acceptAfterMs)
        return;
    if (m_gate.waiters.empty())
        return; // nobody waits: no conversion work
    if (!frame.hasImageBuffer)
        return;
    const std::optional<QByteArray> jpeg =
        stillJpegData(frame, m_gate.buffersArePortrait, m_gate.activePosition);
    if (!jpeg || !jpeg->startsWith(QByteArrayView(jpegSOI, 2)))
        return;
    const auto taken = std::exchange(m_gate.waiters, {});
    for (const auto& waiter : taken)
        waiter->once->resume(*jpeg);
}

void FrameCapture::timeout(const std::shared_ptr<FrameWaiter>& waiter) {
    // Removed, so a frame arriving just after is not converted for it. A request that is not listed yet
    // (still on its way) times out all the same; one that was resolved before is left as it was.
    const auto it = std::find(m_gate.waiters.begin(), m_gate.waiters.end(), waiter);
    if (it != m_gate.waiters.end())
        m_gate.waiters.erase(it);
    waiter->once->resume(CaptureError::timeout());
}

void FrameCapture::cancelWaiters(const CaptureError& error) {
    const auto taken = std::exchange(m_gate.waiters, {});
    for (const auto& waiter : taken)
        waiter->once->resume(error);
}

} // namespace somvale
