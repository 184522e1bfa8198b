/*
 * Drives cameras through Qt Multimedia behind the CameraDevice and CameraSession interfaces, with
 * the QCamera, capture session and sink kept on one worker thread. Calls from other threads are
 * handed to that thread and wait for its answer. A camera is picked by side, opened with
 * openInput(), then added to a session, which attaches it and chooses a format; startRunning()
 * waits for it to turn active or fail. Frames go from the sink to the preview feed and the
 * mailbox, errors to the event handler.
 */
#include "qt_camera_backend.h"

#include "platform/camera_frame_mailbox.h"
#include "platform/serial_queue.h"

#include <QAudioDevice>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <type_traits>

namespace somvale {

// The thread on which the Qt camera objects live. Backend, devices and sessions hold it by
// shared_ptr, so a device or session can outlive the backend that made it.
struct QtCameraBackend::Thread {
    SerialQueue queue{QStringLiteral("app.somvale.camera.qt")};

    // Runs `job` on the Qt thread and waits for it.
    template <typename F> auto call(F job) -> std::invoke_result_t<F&>
    {
        // A job already on this thread runs directly: queueing it and then waiting would block the
        // very thread that has to run it.
        if (queue.isCurrent())
            return job();
        // The wait below lasts until the job has ended, which is why callers may capture `this`
        // and locals by reference.
        auto future = queue.submit(std::move(job));
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
            future.waitForFinished();
        else
            return future.result();
    }
};

namespace {

using QtThread = QtCameraBackend::Thread;
// The longest startRunning() waits for a camera to turn active or fail; after that it returns
// anyway.
constexpr std::chrono::seconds startTimeout{10};

CameraPosition positionOf(const QCameraDevice& device)
{
    switch (device.position()) {
    case QCameraDevice::BackFace:
        return CameraPosition::back;
    case QCameraDevice::FrontFace:
        return CameraPosition::front;
    case QCameraDevice::UnspecifiedPosition:
        break;
    }
    return CameraPosition::unspecified;
}

// Holds only the device description until openInput() has made the QCamera. Until then the torch
// and the adjustments count as unsupported, and setting them does nothing.
class QtCamera final : public CameraDevice {
public:
    QtCamera(std::shared_ptr<QtThread> thread, QCameraDevice device)
        : m_thread(std::move(thread))
        , m_device(std::move(device))
    {
    }
    ~QtCamera() override
    {
        // Posted without waiting, and with the pointer copied, because this object is gone by the
        // time the job runs. A camera that was never opened leaves nothing to delete.
        if (QCamera* camera = m_camera)
            m_thread->queue.post([camera] { delete camera; });
    }

    // Qt thread only.
    [[nodiscard]] QCamera* camera() const { return m_camera; }

    CameraPosition position() const override { return positionOf(m_device); }

    std::optional<QString> openInput() override
    {
        return m_thread->call([this]() -> std::optional<QString> {
            // Opening twice is harmless: the second call keeps the first camera and reports
            // success.
            if (m_camera)
                return std::nullopt;
            // The camera is held locally until it proves free of errors. A failed one is deleted
            // here, on its own thread, and m_camera stays null, so openInput() can be tried again.
            auto camera = std::make_unique<QCamera>(m_device);
            if (camera->error() != QCamera::NoError)
                return camera->errorString();
            m_camera = camera.release();
            return std::nullopt;
        });
    }

    bool hasTorch() const override { return supportsTorchOn(); }
    bool supportsTorchOn() const override
    {
        return m_thread->call(
            [this] { return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn); });
    }
    float maxTorchLevel() const override { return 1.0f; }
    std::optional<QString> lockForConfiguration() override { return std::nullopt; }
    void unlockForConfiguration() override {}
    bool setTorchOnWithLevel(float) override { return false; } // Qt has no torch levels
    void setTorchMode(bool on) override
    {
        m_thread->call([this, on] {
            if (m_camera)
                m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        });
    }

    bool supports(Adjustment adjustment) const override
    {
        return m_thread->call([this, adjustment] {
            if (!m_camera)
                return false;
            switch (adjustment) {
            case Adjustment::continuousAutoFocus:
                return m_camera->isFocusModeSupported(QCamera::FocusModeAuto);
            case Adjustment::continuousAutoExposure:
                return m_camera->isExposureModeSupported(QCamera::ExposureAuto);
            // Refused here and ignored by enable(), so the two agree.
            case Adjustment::lowLightBoost:
                return false;
            }
            return false;
        });
    }
    void enable(Adjustment adjustment) override
    {
        m_thread->call([this, adjustment] {
            if (!m_camera)
                return;
            if (adjustment == Adjustment::continuousAutoFocus)
                m_camera->setFocusMode(QCamera::FocusModeAuto);
            else if (adjustment == Adjustment::continuousAutoExposure)
                m_camera->setExposureMode(QCamera::ExposureAuto);
        });
    }

private:
    std::shared_ptr<QtThread> m_thread;
    QCameraDevice m_device;
    QCamera* m_camera = nullptr; // created and deleted on the Qt thread
};

// A capture pipeline with at most one camera. Its Qt objects, input and format wishes are used
// inside call(), so they need no lock; the output flags have their own mutex, and what the signal
// handlers use sits in separate shared objects.
class QtSession final : public CameraSession {
public:
    explicit QtSession(std::shared_ptr<QtThread> thread)
        : m_thread(std::move(thread))
    {
        // The Qt objects belong to the thread that creates them, so they are made there. The
        // mailbox and the preview feed already exist, being initialised with the members.
        m_thread->call([this] {
            m_capture = new QMediaCaptureSession;
            m_sink = new QVideoSink;
            m_capture->setVideoSink(m_sink);
            // The handler takes shared copies of its two targets instead of `this`, so it does not
            // depend on the session's lifetime. With the sink as context it runs on the Qt thread.
            QObject::connect(m_sink, &QVideoSink::videoFrameChanged, m_sink,
                             [mailbox = m_mailbox, preview = m_preview](const QVideoFrame& frame) {
                                 preview->push(frame);
                                 mailbox->push(QtCameraBackend::frameFrom(frame));
                             });
        });
    }
    ~QtSession() override
    {
        // Waits, so no frame handler is still running when the members go. The capture session
        // goes first because it refers to the sink. m_input is released later with the members,
        // and its camera's deletion is then posted to the Qt thread.
        m_thread->call([this] {
            delete m_capture;
            delete m_sink;
        });
    }

    bool isRunning() const override
    {
        return m_thread->call(
            [this] { return m_input && m_input->camera() && m_input->camera()->isActive(); });
    }

    // Starts the camera and blocks until it has settled. Call it from another thread than the Qt
    // one, whose events must go on for the signals to arrive. It reports no result: isRunning()
    // tells whether the camera came up.
    void startRunning() override
    {
        struct Settle {
            std::mutex mutex;
            std::condition_variable changed;
            bool done = false;
            void finish()
            {
                std::lock_guard lock(mutex);
                done = true;
                changed.notify_all();
            }
        };
        // Shared with both signal handlers, so it lives as long as the last of them.
        auto settle = std::make_shared<Settle>();
        QList<QMetaObject::Connection> connections;
        const bool waiting = m_thread->call([&] {
            QCamera* camera = m_input ? m_input->camera() : nullptr;
            if (!camera)
                return false;
            // Both signals are connected before start(), because the camera may change state or
            // fail while start() is still running.
            connections << QObject::connect(camera, &QCamera::activeChanged, camera,
                                            [settle] { settle->finish(); });
            connections << QObject::connect(camera, &QCamera::errorOccurred, camera,
                                            [settle] { settle->finish(); });
            camera->start();
            // Waiting makes sense only while the outcome is open. A camera that is active or has
            // failed by now is settled.
            return !camera->isActive() && camera->error() == QCamera::NoError;
        });
        if (waiting) {
            // The Qt thread keeps running its events meanwhile; only this queue waits.
            std::unique_lock lock(settle->mutex);
            // The flag is tested under the lock before sleeping, so a signal that arrived since
            // start() is not missed, and a spurious wake-up does not end the wait.
            settle->changed.wait_for(lock, startTimeout, [&] { return settle->done; });
        }
        // Removed even after a timeout; otherwise each start would leave two more handlers on the
        // camera.
        m_thread->call([&] {
            for (const auto& connection : connections)
                QObject::disconnect(connection);
        });
    }

    void stopRunning() override
    {
        m_thread->call([this] {
            if (m_input && m_input->camera())
                m_input->camera()->stop();
        });
    }

    void beginConfiguration() override {}
    void commitConfiguration() override {}

    void removeAllInputs() override
    {
        m_thread->call([this] {
            // Detached before the release below, which may drop the last reference and so have the
            // camera deleted.
            m_capture->setCamera(nullptr);
            // Someone else may still hold the camera; without this its later errors would keep
            // reaching this session's event handler.
            QObject::disconnect(m_errorConnection);
            m_input.reset();
        });
    }

    bool canSetPreset(SessionPreset) const override { return true; } // applied as the nearest camera format
    void setPreset(SessionPreset preset) override
    {
        m_thread->call([this, preset] {
            // Stored even with no camera attached: addInput() applies the format again, so preset
            // and input can be set in either order.
            m_preset = preset;
            applyFormat();
        });
    }

    bool canAddInput(const CameraDevice& camera) const override
    {
        // The type is tested first, so a camera of another backend is refused without a trip to
        // the Qt thread. A second input is refused until removeAllInputs().
        return dynamic_cast<const QtCamera*>(&camera) && m_thread->call([this] { return !m_input; });
    }
    void addInput(std::shared_ptr<CameraDevice> camera) override
    {
        auto qtCamera = std::dynamic_pointer_cast<QtCamera>(std::move(camera));
        if (!qtCamera)
            return;
        // openInput() must have succeeded before this, since only then is there a QCamera to
        // attach.
        m_thread->call([this, qtCamera] {
            m_input = qtCamera;
            QCamera* camera = qtCamera->camera();
            if (!camera)
                return;
            m_capture->setCamera(camera);
            // Kept so that removeAllInputs() can cut it. The handler holds the shared Events
            // object, not the session.
            m_errorConnection = QObject::connect(
                camera, &QCamera::errorOccurred, camera,
                [events = m_events](QCamera::Error error, const QString&) {
                    events->report({CameraSessionEvent::Kind::runtimeError, std::nullopt,
                                    CameraSessionEvent::Error{QStringLiteral("QCamera"), int(error)}});
                });
            applyFormat();
        });
    }

    bool hasOutput(CameraOutputKind kind) const override
    {
        // These flags only record what was added; a lock is enough, with no need to go through the
        // Qt thread. Any kind other than video counts as photo.
        std::lock_guard lock(m_outputsMutex);
        return kind == CameraOutputKind::video ? m_videoOutput : m_photoOutput;
    }
    bool canAddOutput(CameraOutputKind) const override { return true; }
    void addOutput(CameraOutputKind kind) override
    {
        std::lock_guard lock(m_outputsMutex);
        (kind == CameraOutputKind::video ? m_videoOutput : m_photoOutput) = true;
    }

    void setDiscardsLateFrames(bool discard) override { m_mailbox->setDiscardsLateFrames(discard); }
    QList<std::uint32_t> availablePixelFormats() const override
    {
        return m_thread->call([this] {
            QList<std::uint32_t> codes;
            if (m_input && m_input->camera()) {
                for (const QCameraFormat& format : m_input->camera()->cameraDevice().videoFormats()) {
                    // A camera lists the same pixel format once for each size, so the first match
                    // ends the search and the code appears at most once. The list is empty without
                    // an open camera or without BGRA.
                    if (format.pixelFormat() == QVideoFrameFormat::Format_BGRA8888) {
                        codes << pixelFormatBGRA;
                        break;
                    }
                }
            }
            return codes;
        });
    }
    void setPixelFormat(std::uint32_t code) override
    {
        m_thread->call([this, code] {
            // Any other code clears the preference, and applyFormat() then considers formats of
            // every pixel type.
            m_preferBGRA = code == pixelFormatBGRA;
            applyFormat();
        });
    }
    // Video and preview share one connection object, owned by the session. Both give null until an
    // opened camera has been added.
    CameraConnection* videoConnection() override { return hasInput() ? &m_connection : nullptr; }
    CameraConnection* previewConnection() override { return hasInput() ? &m_connection : nullptr; }

    void setPreviewSink(QVideoSink* sink) override { m_preview->setSink(sink); }
    void setFrameHandler(FrameHandler handler, QObject* context) override
    {
        m_mailbox->setHandler(std::move(handler), context);
    }
    void setEventHandler(EventHandler handler) override { m_events->setHandler(std::move(handler)); }

private:
    // The event handler and its lock, kept apart from the session so that the camera's error
    // signal can hold them by shared_ptr.
    struct Events {
        std::mutex mutex;
        EventHandler handler;
        void setHandler(EventHandler value)
        {
            std::lock_guard lock(mutex);
            handler = std::move(value);
        }
        void report(const CameraSessionEvent& event)
        {
            // The handler is called on a copy, outside the lock, so it may itself call
            // setEventHandler() without a deadlock. A handler replaced at that moment can
            // therefore still get this one event.
            EventHandler copy;
            {
                std::lock_guard lock(mutex);
                copy = handler;
            }
            if (copy)
                copy(event);
        }
    };

    bool hasInput() const
    {
        return m_thread->call([this] { return m_input && m_input->camera(); });
    }

    // Qt thread: the camera format nearest the preset, in BGRA when that is preferred and offered.
    void applyFormat()
    {
        QCamera* camera = m_input ? m_input->camera() : nullptr;
        if (!camera)
            return;
        QList<QCameraFormat> formats = camera->cameraDevice().videoFormats();
        // Leaves the camera's own format in place, and makes sure that `best` is set when it is
        // used below.
        if (formats.isEmpty())
            return;
        if (m_preferBGRA) {
            QList<QCameraFormat> bgra;
            for (const QCameraFormat& format : formats) {
                if (format.pixelFormat() == QVideoFrameFormat::Format_BGRA8888)
                    bgra << format;
            }
            // BGRA is a wish, not a condition: when no format offers it, the full list stays.
            if (!bgra.isEmpty())
                formats = bgra;
        }
        const auto area = [](QSize size) { return qint64(size.width()) * size.height(); };
        // The lowest score wins. For high and photo the area is negated, so 1920x1080 (-2073600)
        // beats 1280x720 (-921600). Otherwise the distance to the target counts: for a target of
        // 1280x720 (921600), 640x480 is 614400 away and beats 1920x1080, which is 1152000 away.
        const bool largest = m_preset == SessionPreset::high || m_preset == SessionPreset::photo;
        const qint64 target = m_preset == SessionPreset::vga640x480 ? 640 * 480 : 1280 * 720;
        const QCameraFormat* best = nullptr;
        qint64 bestScore = std::numeric_limits<qint64>::max();
        for (const QCameraFormat& format : formats) {
            const qint64 size = area(format.resolution());
            const qint64 score = largest ? -size : std::abs(size - target);
            // At equal scores the higher frame rate wins; if that is equal too, the earlier format
            // stays.
            if (!best || score < bestScore ||
                (score == bestScore && format.maxFrameRate() > best->maxFrameRate())) {
                best = &format;
                bestScore = score;
            }
        }
        camera->setCameraFormat(*best);
    }

    std::shared_ptr<QtThread> m_thread;
    std::shared_ptr<CameraFrameMailbox> m_mailbox = std::make_shared<CameraFrameMailbox>();
    std::shared_ptr<CameraPreviewFeed> m_preview = std::make_shared<CameraPreviewFeed>();
    std::shared_ptr<Events> m_events = std::make_shared<Events>();
    UprightConnection m_connection;
    mutable std::mutex m_outputsMutex;
    bool m_videoOutput = false;
    bool m_photoOutput = false;

    // Qt thread.
    QMediaCaptureSession* m_capture = nullptr;
    QVideoSink* m_sink = nullptr;
    std::shared_ptr<QtCamera> m_input;
    QMetaObject::Connection m_errorConnection;
    SessionPreset m_preset = SessionPreset::high;
    bool m_preferBGRA = false;
};

} // namespace

QtCameraBackend::QtCameraBackend()
    : m_thread(std::make_shared<Thread>())
{
}

QtCameraBackend::~QtCameraBackend() = default;

// Returns a camera that is not open yet, or null when no device fits. A device that reports the
// opposite side is not used as a substitute: asking for the front with only a back camera gives
// null.
std::shared_ptr<CameraDevice> QtCameraBackend::defaultCamera(CameraPosition position)
{
    const QList<QCameraDevice> inputs = m_thread->call([] {
        // The system's default comes first and is skipped in the full list, so it wins among
        // devices on the same side and appears once.
        QList<QCameraDevice> ordered;
        const QCameraDevice preferred = QMediaDevices::defaultVideoInput();
        if (!preferred.isNull())
            ordered << preferred;
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            if (device != preferred)
                ordered << device;
        }
        return ordered;
    });
    // A camera at the asked side first; one that reports no side serves either.
    for (const CameraPosition wanted : {position, CameraPosition::unspecified}) {
        for (const QCameraDevice& device : inputs) {
            if (positionOf(device) == wanted)
                return std::make_shared<QtCamera>(m_thread, device);
        }
    }
    return nullptr;
}

std::shared_ptr<CameraSession> QtCameraBackend::createSession()
{
    return std::make_shared<QtSession>(m_thread);
}

CameraFrame QtCameraBackend::frameFrom(const QVideoFrame& frame)
{
    // The closure keeps its own handle on the frame, so the costly conversion to an image happens
    // only when someone calls it, and the frame data stays alive until then.
    return CameraFrame{frame.isValid(), frame.size(), [frame] { return frame.toImage(); }};
}

} // namespace somvale
