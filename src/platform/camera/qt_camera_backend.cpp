/*
 * Implements cameras and capture sessions on Qt Multimedia, keeping the QCamera, sink and capture
 * session on a CameraWorker thread and reaching them through jobs. A camera from defaultCamera
 * must be opened with openInput before addInput, because the session takes over only the shared
 * state that holds the QCamera. Frames then run from the session's sink to the preview feed and to
 * the frame mailbox, while camera errors run through Events to the event handler. Preset and pixel
 * format are remembered and turned into one concrete camera format whenever either changes or an
 * input is added.
 */
#include "platform/camera/qt_camera_backend.h"

#include "platform/camera/camera_frame_mailbox.h"
#include "platform/camera/camera_worker.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace somvale {

namespace {

// How long one call may take on the Qt thread before the camera counts as hung.
constexpr std::chrono::seconds callLimit{5};
// How long a start waits for the camera to become active.
constexpr std::chrono::seconds startTimeout{10};

CameraPosition positionOf(const QCameraDevice& device) {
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

// Every job below captures the state it touches by value: after a call has timed out the job may
// still run, or return, while its caller and the object that made it are gone.

class QtCamera final : public CameraDevice {
public:
    // Qt thread only.
    struct State {
        // Null until openInput succeeds. It is a raw pointer because the QCamera has to be deleted
        // by a job on the Qt thread, not by whichever thread drops the last reference to this
        // state.
        QCamera* camera = nullptr;
    };

    QtCamera(std::shared_ptr<CameraWorker> worker, QCameraDevice device)
        : m_worker(std::move(worker))
        , m_device(std::move(device)) {}
    // Posts instead of calling, so the destructor neither waits for the Qt thread nor throws
    // CameraStalled.
    ~QtCamera() override {
        // Dropped, and the camera left behind, when the Qt thread hangs.
        m_worker->post([state = m_state] { delete state->camera; });
    }

    [[nodiscard]] const std::shared_ptr<State>& state() const { return m_state; }
    [[nodiscard]] const std::shared_ptr<CameraWorker>& worker() const { return m_worker; }

    // Answered from the stored device description without a trip to the Qt thread, so it works
    // even after a stall.
    CameraPosition position() const override { return positionOf(m_device); }

    // Gives no text on success and the camera's error text on failure. A repeated call keeps the
    // camera already open and succeeds.
    std::optional<QString> openInput() override {
        return m_worker->call([state = m_state, device = m_device]() -> std::optional<QString> {
            if (state->camera)
                return std::nullopt;
            // Built inside the job so that the QCamera belongs to the Qt thread. Until the error
            // check has passed, the unique_ptr owns it and deletes it on that same thread.
            auto camera = std::make_unique<QCamera>(device);
            if (camera->error() != QCamera::NoError)
                return camera->errorString();
            state->camera = camera.release();
            return std::nullopt;
        });
    }

    bool hasTorch() const override { return supportsTorchOn(); }
    // False before openInput, since there is no camera to ask yet.
    bool supportsTorchOn() const override {
        return m_worker->call([state = m_state] {
            return state->camera && state->camera->isTorchModeSupported(QCamera::TorchOn);
        });
    }
    float maxTorchLevel() const override { return 1.0f; }
    // Nothing is locked: each setter below is a complete job of its own on the Qt thread.
    std::optional<QString> lockForConfiguration() override { return std::nullopt; }
    void unlockForConfiguration() override {}
    bool setTorchOnWithLevel(float) override { return false; } // Qt has no torch levels
    void setTorchMode(bool on) override {
        m_worker->call([state = m_state, on] {
            if (state->camera)
                state->camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        });
    }

    bool supports(Adjustment adjustment) const override {
        return m_worker->call([state = m_state, adjustment] {
            if (!state->camera)
                return false;
            switch (adjustment) {
            case Adjustment::continuousAutoFocus:
                return state->camera->isFocusModeSupported(QCamera::FocusModeAuto);
            case Adjustment::continuousAutoExposure:
                return state->camera->isExposureModeSupported(QCamera::ExposureAuto);
            case Adjustment::lowLightBoost:
                return false;
            }
            return false;
        });
    }
    // Low-light boost is ignored here, in line with supports(), which reports it as unavailable.
    void enable(Adjustment adjustment) override {
        m_worker->call([state = m_state, adjustment] {
            if (!state->camera)
                return;
            if (adjustment == Adjustment::continuousAutoFocus)
                state->camera->setFocusMode(QCamera::FocusModeAuto);
            else if (adjustment == Adjustment::continuousAutoExposure)
                state->camera->setExposureMode(QCamera::ExposureAuto);
        });
    }

private:
    std::shared_ptr<CameraWorker> m_worker;
    QCameraDevice m_device;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

struct Events {
    std::mutex mutex;
    CameraSession::EventHandler handler;
    void setHandler(CameraSession::EventHandler value) {
        std::lock_guard lock(mutex);
        handler = std::move(value);
    }
    // Calls a copy of the handler after releasing the mutex, so a handler may call setHandler
    // without deadlocking. The price is that a handler replaced at that moment can still receive
    // one last event.
    void report(const CameraSessionEvent& event) {
        CameraSession::EventHandler copy;
        {
            std::lock_guard lock(mutex);
            copy = handler;
        }
        if (copy)
            copy(event);
    }
};

// A session's Qt side, Qt thread only.
struct QtSessionState {
    QMediaCaptureSession* capture = nullptr;
    QVideoSink* sink = nullptr;
    // Shared with the QtCamera that was added; null means the session has no input, which is what
    // canAddInput tests.
    std::shared_ptr<QtCamera::State> input;
    QMetaObject::Connection errorConnection;
    SessionPreset preset = SessionPreset::high;
    bool preferBGRA = false;

    // Null in two cases: no input was added, or the input's camera was not opened.
    [[nodiscard]] QCamera* camera() const { return input ? input->camera : nullptr; }

    // The camera format nearest the preset, in BGRA when that is preferred and offered.
    void applyFormat() const {
        QCamera* active = camera();
        if (!active)
            return;
        QList<QCameraFormat> formats = active->cameraDevice().videoFormats();
        // Leaving here keeps the camera's own format, and guarantees that `best` is set by the
        // loop below before it is dereferenced.
        if (formats.isEmpty())
            return;
        if (preferBGRA) {
            QList<QCameraFormat> bgra;
            for (const QCameraFormat& format : formats) {
                if (format.pixelFormat() == QVideoFrameFormat::Format_BGRA8888)
                    bgra << format;
            }
            // Without any BGRA format the full list stays in play, so the preference never leaves
            // the camera without a candidate.
            if (!bgra.isEmpty())
                formats = bgra;
        }
        const auto area = [](QSize size) { return qint64(size.width()) * size.height(); };
        const bool largest = preset == SessionPreset::high || preset == SessionPreset::photo;
        // Compared by area: 307200 pixels for vga640x480, 921600 for hd1280x720. The other two
        // presets ignore it.
        const qint64 target = preset == SessionPreset::vga640x480 ? 640 * 480 : 1280 * 720;
        const QCameraFormat* best = nullptr;
        qint64 bestScore = std::numeric_limits<qint64>::max();
        for (const QCameraFormat& format : formats) {
            const qint64 size = area(format.resolution());
            // The lowest score wins. For `high` and `photo` the area is negated, so 1920x1080
            // (-2073600) beats 1280x720 (-921600). For vga640x480, 800x600 is 172800 away and
            // beats 320x240, which is 230400 away.
            const qint64 score = largest ? -size : std::abs(size - target);
            // Equal scores go to the higher maximum frame rate; if that ties too, the format
            // listed first stays.
            if (!best || score < bestScore ||
                (score == bestScore && format.maxFrameRate() > best->maxFrameRate())) {
                best = &format;
                bestScore = score;
            }
        }
        active->setCameraFormat(*best);
    }
};

class QtSession final : public CameraSession {
public:
    explicit QtSession(std::shared_ptr<CameraWorker> worker)
        : m_worker(std::move(worker)) {
        // The sink and the capture session are created in the job so that they belong to the Qt
        // thread. The frame slot captures the mailbox and the feed rather than `this`, so a late
        // frame does not touch a destroyed session.
        m_worker->call([qt = m_qt, mailbox = m_mailbox, preview = m_preview] {
            qt->capture = new QMediaCaptureSession;
            qt->sink = new QVideoSink;
            qt->capture->setVideoSink(qt->sink);
            QObject::connect(qt->sink, &QVideoSink::videoFrameChanged, qt->sink,
                             [mailbox, preview](const QVideoFrame& frame) {
                                 preview->push(frame);
                                 mailbox->push(QtCameraBackend::frameFrom(frame));
                             });
        });
    }
    ~QtSession() override {
        // Dropped, and the Qt objects left behind, when the Qt thread hangs.
        m_worker->post([qt = m_qt] {
            // The capture session goes first because it still refers to the sink.
            delete qt->capture;
            delete qt->sink;
        });
    }

    bool isRunning() const override {
        return m_worker->call([qt = m_qt] { return qt->camera() && qt->camera()->isActive(); });
    }

    // Subscribes and starts in one job, waits on the calling thread, then unsubscribes in a second
    // job. Must not be called on the Qt thread, where the wait would hold up the very signals it
    // waits for. A failure or timeout is not reported here; isRunning() tells the outcome.
    void startRunning() override {
        // Shared with the slots, which may still fire after the wait has timed out.
        struct Settle {
            std::mutex mutex;
            std::condition_variable changed;
            bool done = false;
            QList<QMetaObject::Connection> connections; // Qt thread only
            void finish() {
                std::lock_guard lock(mutex);
                done = true;
                changed.notify_all();
            }
        };
        auto settle = std::make_shared<Settle>();
        const bool waiting = m_worker->call([qt = m_qt, settle] {
            QCamera* camera = qt->camera();
            if (!camera)
                return false;
            // Connected before start(), so a change that happens during the start is not missed;
            // `done` remembers it until the wait looks.
            settle->connections << QObject::connect(camera, &QCamera::activeChanged, camera,
                                                    [settle] { settle->finish(); });
            settle->connections << QObject::connect(camera, &QCamera::errorOccurred, camera,
                                                    [settle] { settle->finish(); });
            camera->start();
            // No wait is needed when the camera became active or failed within start() itself.
            return !camera->isActive() && camera->error() == QCamera::NoError;
        });
        if (waiting) {
            // The Qt thread keeps running its events meanwhile; only this queue waits.
            std::unique_lock lock(settle->mutex);
            // Waiting here rather than inside the job matters: startTimeout is 10 seconds but a
            // call may take only 5, so a slow start would otherwise count as a stall.
            settle->changed.wait_for(lock, startTimeout, [&] { return settle->done; });
        }
        // Without this, each start would leave two more connections on the camera.
        m_worker->call([settle] {
            for (const auto& connection : settle->connections)
                QObject::disconnect(connection);
        });
    }

    void stopRunning() override {
        m_worker->call([qt = m_qt] {
            if (QCamera* camera = qt->camera())
                camera->stop();
        });
    }

    // Configuration is not batched: each change between these two calls takes effect at once.
    void beginConfiguration() override {}
    void commitConfiguration() override {}

    // Detaches the camera but does not delete it; that is left to the QtCamera that opened it.
    void removeAllInputs() override {
        m_worker->call([qt = m_qt] {
            qt->capture->setCamera(nullptr);
            QObject::disconnect(qt->errorConnection);
            qt->input.reset();
        });
    }

    bool canSetPreset(SessionPreset) const override { return true; } // applied as the nearest camera format
    // Kept even while there is no camera; addInput applies it later.
    void setPreset(SessionPreset preset) override {
        m_worker->call([qt = m_qt, preset] {
            qt->preset = preset;
            qt->applyFormat();
        });
    }

    // The type and worker are compared first, so a foreign camera is refused without a job. At
    // most one input is accepted.
    bool canAddInput(const CameraDevice& camera) const override {
        // A camera of another (given up) Qt thread cannot join this session.
        const auto* qtCamera = dynamic_cast<const QtCamera*>(&camera);
        return qtCamera && qtCamera->worker() == m_worker &&
               m_worker->call([qt = m_qt] { return !qt->input; });
    }
    void addInput(std::shared_ptr<CameraDevice> camera) override {
        auto qtCamera = std::dynamic_pointer_cast<QtCamera>(std::move(camera));
        if (!qtCamera)
            return;
        m_worker->call([qt = m_qt, input = qtCamera->state(), events = m_events] {
            // The input is recorded even if its camera was never opened. It then occupies the
            // session's one place, yet nothing is attached and the connections stay null.
            qt->input = input;
            QCamera* active = qt->camera();
            if (!active)
                return;
            qt->capture->setCamera(active);
            // Kept so that removeAllInputs can cut it. The handler runs on the Qt thread, so a
            // slow one delays the jobs queued there.
            qt->errorConnection = QObject::connect(
                active, &QCamera::errorOccurred, active, [events](QCamera::Error error, const QString&) {
                    events->report({CameraSessionEvent::Kind::runtimeError, std::nullopt,
                                    CameraSessionEvent::Error{QStringLiteral("QCamera"), int(error)}});
                });
            // Catches up with a preset or pixel format that was set before the camera arrived.
            qt->applyFormat();
        });
    }

    // The flags are plain bookkeeping under their own mutex, so they can be read without the Qt
    // thread, even after a stall.
    bool hasOutput(CameraOutputKind kind) const override {
        std::lock_guard lock(m_outputsMutex);
        return kind == CameraOutputKind::video ? m_videoOutput : m_photoOutput;
    }
    bool canAddOutput(CameraOutputKind) const override { return true; }
    void addOutput(CameraOutputKind kind) override {
        std::lock_guard lock(m_outputsMutex);
        (kind == CameraOutputKind::video ? m_videoOutput : m_photoOutput) = true;
    }

    void setDiscardsLateFrames(bool discard) override { m_mailbox->setDiscardsLateFrames(discard); }
    // Either empty or exactly one BGRA entry, however many resolutions the camera offers in that
    // format.
    QList<std::uint32_t> availablePixelFormats() const override {
        return m_worker->call([qt = m_qt] {
            QList<std::uint32_t> codes;
            if (QCamera* camera = qt->camera()) {
                for (const QCameraFormat& format : camera->cameraDevice().videoFormats()) {
                    if (format.pixelFormat() == QVideoFrameFormat::Format_BGRA8888) {
                        codes << pixelFormatBGRA;
                        break;
                    }
                }
            }
            return codes;
        });
    }
    // Any code other than BGRA clears the preference, so all the camera's formats compete again.
    void setPixelFormat(std::uint32_t code) override {
        m_worker->call([qt = m_qt, code] {
            qt->preferBGRA = code == pixelFormatBGRA;
            qt->applyFormat();
        });
    }
    // The output and the preview share one connection object, owned by the session; callers must
    // not delete it or keep it longer than the session.
    CameraConnection* videoConnection() override { return hasInput() ? &m_connection : nullptr; }
    CameraConnection* previewConnection() override { return hasInput() ? &m_connection : nullptr; }

    void setPreviewSink(QVideoSink* sink) override { m_preview->setSink(sink); }
    void setFrameHandler(FrameHandler handler, QObject* context) override {
        m_mailbox->setHandler(std::move(handler), context);
    }
    void setEventHandler(EventHandler handler) override { m_events->setHandler(std::move(handler)); }

private:
    bool hasInput() const {
        return m_worker->call([qt = m_qt] { return qt->camera() != nullptr; });
    }

    std::shared_ptr<CameraWorker> m_worker;
    std::shared_ptr<QtSessionState> m_qt = std::make_shared<QtSessionState>();
    std::shared_ptr<CameraFrameMailbox> m_mailbox = std::make_shared<CameraFrameMailbox>();
    std::shared_ptr<CameraPreviewFeed> m_preview = std::make_shared<CameraPreviewFeed>();
    std::shared_ptr<Events> m_events = std::make_shared<Events>();
    UprightConnection m_connection;
    mutable std::mutex m_outputsMutex;
    bool m_videoOutput = false;
    bool m_photoOutput = false;
};

} // namespace

QtCameraBackend::QtCameraBackend() = default;
QtCameraBackend::~QtCameraBackend() = default;

// Replacing the worker drops only the backend's reference. Older cameras and sessions hold the
// stalled one themselves, and their calls keep throwing CameraStalled.
std::shared_ptr<CameraWorker> QtCameraBackend::worker() {
    std::lock_guard lock(m_mutex);
    // After a hang, cameras and sessions made from now on live on a fresh thread.
    if (!m_worker || m_worker->isStalled())
        m_worker = std::make_shared<CameraWorker>(QStringLiteral("app.somvale.camera.qt"), callLimit);
    return m_worker;
}

std::shared_ptr<CameraDevice> QtCameraBackend::defaultCamera(CameraPosition position) {
    // Taken once, so the listing and the returned camera use the same worker even if another
    // thread causes a replacement meanwhile.
    const std::shared_ptr<CameraWorker> thread = worker();
    const QList<QCameraDevice> inputs = thread->call([] {
        QList<QCameraDevice> ordered;
        const QCameraDevice preferred = QMediaDevices::defaultVideoInput();
        if (!preferred.isNull())
            ordered << preferred;
        // The system's default camera is already at the front, so it is skipped here and wins
        // among equals below.
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            if (device != preferred)
                ordered << device;
        }
        return ordered;
    });
    // A camera at the asked side first; one that reports no side serves either.
    for (const CameraPosition wanted : {position, CameraPosition::unspecified}) {
        // The side outranks the default: asked for front, with a default that reports no side and
        // a second camera at the front, this returns the second one.
        for (const QCameraDevice& device : inputs) {
            if (positionOf(device) == wanted)
                return std::make_shared<QtCamera>(thread, device);
        }
    }
    // Reached with no cameras, or when each one reports some other side, such as a lone back
    // camera when front was asked.
    return nullptr;
}

// The session accepts only cameras of this same worker, so after a hang the camera has to be
// fetched again too.
std::shared_ptr<CameraSession> QtCameraBackend::createSession() {
    return std::make_shared<QtSession>(worker());
}

// The closure holds its own QVideoFrame handle, which keeps the frame's data available until
// render() runs; the conversion to an image happens only then.
CameraFrame QtCameraBackend::frameFrom(const QVideoFrame& frame) {
    return CameraFrame{frame.isValid(), frame.size(), [frame] { return frame.toImage(); }};
}

void QtCameraBackend::keepDeviceListingOffTheSoundServer() {
    // The monitor that Qt's backend starts takes every device provider ranked marginal or above; the
    // rank is the registry's, so it has to be lowered on the factory itself (the feature-rank variable
    // of the environment only reaches element factories).
    gst_init(nullptr, nullptr);
    // Null when GStreamer has no such provider installed, and then there is nothing to lower. The
    // lookup returns a reference that has to be released.
    if (GstDeviceProviderFactory* pulse = gst_device_provider_factory_find("pulsedeviceprovider")) {
        // GST_RANK_NONE lies below marginal, which takes the provider out of the monitor's
        // selection.
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(pulse), GST_RANK_NONE);
        gst_object_unref(pulse);
    }
}

} // namespace somvale
