/*
 * Plays the camera hardware for a test: the code under test drives devices and sessions through
 * the platform interfaces, while the test sets flags beforehand and reads counters and the log
 * afterwards. The backend picks devices by side and makes sessions; a session notes its
 * configuration calls and passes frames and events to the installed handlers. Handlers and the
 * backend's lists are guarded by mutexes, but the plain records are not.
 */
#include "fake_camera.h"

#include <QPainter>
#include <QThread>

namespace somvale::test {

std::optional<QString> FakeCameraDevice::openInput()
{
    ++inputsOpened;
    return inputError;
}

std::optional<QString> FakeCameraDevice::lockForConfiguration()
{
    // A refused lock returns before the counter, so lockCount holds granted locks only and can be
    // compared with unlockCount.
    if (lockError)
        return lockError;
    ++lockCount;
    return std::nullopt;
}

bool FakeCameraDevice::setTorchOnWithLevel(float level)
{
    if (refusesLevel)
        return false;
    torchLit = true;
    litLevel = level;
    return true;
}

void FakeCameraDevice::setTorchMode(bool on)
{
    torchLit = on;
    litLevel = on ? 1.0f : 0.0f;
}

bool FakeCameraSession::deliver(const CameraFrame& frame)
{
    FrameHandler handler;
    QPointer<QObject> context;
    {
        // Copied under the lock but called outside it: a handler that calls setFrameHandler()
        // would otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(m_mutex);
        handler = m_frameHandler;
        context = m_frameContext;
    }
    if (!handler || !context)
        return false;
    // A blocking queued call to the caller's own thread would deadlock, hence the direct call. Any
    // other receiver thread must be running its event loop, or deliver() never returns.
    if (context->thread() == QThread::currentThread())
        handler(frame);
    else
        QMetaObject::invokeMethod(
            context, [handler, frame] { handler(frame); }, Qt::BlockingQueuedConnection);
    return true;
}

void FakeCameraSession::report(const CameraSessionEvent& event)
{
    EventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_eventHandler;
    }
    if (handler)
        handler(event);
}

bool FakeCameraSession::hasFrameHandler() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_frameHandler);
}

void FakeCameraSession::answer(const QString& call) const
{
    // Runs before the caller touches its records, so a stalled start leaves startCount and log
    // unchanged. With stallsOn = {"stop"}, isRunning() answers until the first stop, then throws
    // too.
    if (m_stalled)
        throw CameraStalled();
    if (stallsOn.count(call) > 0) {
        m_stalled = true;
        throw CameraStalled();
    }
}

bool FakeCameraSession::isRunning() const
{
    answer(QStringLiteral("isRunning"));
    return m_running;
}

void FakeCameraSession::startRunning()
{
    answer(QStringLiteral("start"));
    ++startCount;
    log << QStringLiteral("start");
    // A session without inputs does not run, yet the attempt is still counted and logged. With one
    // input and startsLate, the start is pending and m_running stays false.
    const bool runs = !failsToStart && !inputs.empty();
    m_startPending = runs && startsLate;
    m_running = runs && !startsLate;
}

void FakeCameraSession::comeUp()
{
    // The exchange consumes the pending start, so a second comeUp() does nothing.
    if (m_startPending.exchange(false))
        m_running = true;
}

void FakeCameraSession::stopRunning()
{
    answer(QStringLiteral("stop"));
    ++stopCount;
    log << QStringLiteral("stop");
    m_startPending = false;
    m_running = false;
}

void FakeCameraSession::beginConfiguration()
{
    answer(QStringLiteral("begin"));
    // Raised before the hook runs, so a test blocking there already sees the open configuration.
    ++openConfigurations;
    log << QStringLiteral("begin");
    if (onBeginConfiguration)
        onBeginConfiguration();
}

void FakeCameraSession::commitConfiguration()
{
    --openConfigurations;
    log << QStringLiteral("commit");
}

void FakeCameraSession::removeAllInputs()
{
    inputs.clear();
    log << QStringLiteral("removeInputs");
}

bool FakeCameraSession::canAddInput(const CameraDevice&) const
{
    // Holds one input at a time; switching cameras needs removeAllInputs() first.
    return acceptsInput && inputs.empty();
}

void FakeCameraSession::addInput(std::shared_ptr<CameraDevice> camera)
{
    inputs.push_back(std::move(camera));
    log << QStringLiteral("addInput");
}

bool FakeCameraSession::canAddOutput(CameraOutputKind kind) const
{
    if (kind == CameraOutputKind::photo)
        return acceptsPhotoOutput;
    // When a preset is required, one that was never set is refused as well, so setPreset() has to
    // come first.
    return acceptsVideoOutput && (!videoOutputNeedsPreset || preset == videoOutputNeedsPreset);
}

void FakeCameraSession::setFrameHandler(FrameHandler handler, QObject* context)
{
    std::lock_guard lock(m_mutex);
    m_frameHandler = std::move(handler);
    m_frameContext = context;
}

void FakeCameraSession::setEventHandler(EventHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_eventHandler = std::move(handler);
}

std::shared_ptr<FakeCameraDevice> FakeCameraBackend::addCamera(CameraPosition reported)
{
    std::lock_guard lock(m_mutex);
    auto camera = std::make_shared<FakeCameraDevice>(reported);
    m_cameras.push_back(camera);
    return camera;
}

void FakeCameraBackend::removeCameras()
{
    std::lock_guard lock(m_mutex);
    m_cameras.clear();
}

int FakeCameraBackend::sessionsCreated() const
{
    std::lock_guard lock(m_mutex);
    // Expired entries stay in the list, so this also counts sessions already destroyed.
    return static_cast<int>(m_sessions.size());
}

std::shared_ptr<FakeCameraSession> FakeCameraBackend::lastSession() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.empty() ? nullptr : m_sessions.back().lock();
}

std::shared_ptr<CameraDevice> FakeCameraBackend::defaultCamera(CameraPosition position)
{
    ++m_lookups;
    std::lock_guard lock(m_mutex);
    // An exact match wins regardless of order: with an unspecified camera added before a back one,
    // asking for back gives the second and asking for front gives the first.
    for (const auto& camera : m_cameras) {
        if (camera->reportedPosition == position)
            return camera;
    }
    for (const auto& camera : m_cameras) {
        if (camera->reportedPosition == CameraPosition::unspecified)
            return camera;
    }
    return nullptr;
}

std::shared_ptr<CameraSession> FakeCameraBackend::createSession()
{
    auto session = std::make_shared<FakeCameraSession>();
    // Runs before the lock is taken, so the hook may call back into the backend; lastSession()
    // does not yet give the new session there.
    if (configureSession)
        configureSession(*session);
    std::lock_guard lock(m_mutex);
    m_sessions.push_back(session);
    if (keepsSessions)
        m_kept.push_back(session);
    return session;
}

CameraFrame frameOf(const QImage& image)
{
    return CameraFrame{true, image.size(), [image] { return image; }};
}

CameraFrame frameWithoutImage()
{
    return CameraFrame{false, QSize(), {}};
}

CameraFrame frameFailingToRender(QSize size)
{
    return CameraFrame{true, size, [] { return QImage(); }};
}

QImage twoColourImage(QSize size, QColor left, QColor right)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    // The right part takes the odd column: a width of 5 gives 2 columns left and 3 right.
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    return image;
}

} // namespace somvale::test
