/*
 * Turns a folder of still images into camera frames. The backend lists the folder and hands out a
 * stub camera and a session; once that camera is the session's input, starting the session sets a
 * timer whose ticks run on a worker queue. Each tick picks the next path, takes its picture from a
 * cache or decodes it, then pushes it to the preview feed and to the mailbox that holds the frame
 * handler. Session and worker meet in a mutex-guarded State, which the timer callback co-owns.
 */
#include "platform/camera/simulated_camera_backend.h"

#include "platform/camera/camera_frame_mailbox.h"
#include "platform/tasks/serial_queue.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace somvale {

namespace {

class SimulatedCamera final : public CameraDevice {
public:
    CameraPosition position() const override { return CameraPosition::unspecified; }
    std::optional<QString> openInput() override { return std::nullopt; }
    bool hasTorch() const override { return false; }
    bool supportsTorchOn() const override { return false; }
    float maxTorchLevel() const override { return 1.0f; }
    std::optional<QString> lockForConfiguration() override { return std::nullopt; }
    void unlockForConfiguration() override {}
    bool setTorchOnWithLevel(float) override { return false; }
    void setTorchMode(bool) override {}
    bool supports(Adjustment) const override { return false; }
    void enable(Adjustment) override {}
};

// The file decoded upright into a fresh image, so no metadata of the file travels on.
QImage readUpright(const QString& path)
{
    // The transform applies the orientation stored in the file during read(), so width and height
    // may come out swapped. A failed read gives a null image, which callers must check for.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return {};
    QImage fresh(decoded.size(), QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, and transparent parts of the picture would let them
    // show through; on black they become plain black.
    fresh.fill(Qt::black);
    QPainter painter(&fresh);
    painter.drawImage(0, 0, decoded);
    return fresh;
}

QVideoFrame videoFrameOf(const QImage& image)
{
    // RGB32 is laid out as BGRA in memory on the little-endian machines this runs on.
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // The two buffers may pad their rows differently, so rows are copied one at a time, each from
    // its own stride, and the shorter stride keeps memcpy inside both.
    const int rowBytes = std::min<int>(image.bytesPerLine(), frame.bytesPerLine(0));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), image.constScanLine(y), rowBytes);
    frame.unmap();
    return frame;
}

class SimulatedSession final : public CameraSession {
public:
    SimulatedSession(QString folder, Scheduler& scheduler, std::chrono::milliseconds interval)
        : m_folder(std::move(folder))
        , m_scheduler(scheduler)
        , m_interval(interval)
    {
    }
    ~SimulatedSession() override
    {
        // The timer goes first, so that no new tick is aimed at the worker while it is being torn
        // down.
        stopRunning();
        m_worker.reset(); // runs a frame already queued, then stops
    }

    bool isRunning() const override { return m_running; }

    void startRunning() override
    {
        // Without an input, or with no images in the folder, the start does nothing, and
        // isRunning() staying false is the only sign of it.
        if (m_running || !m_input)
            return;
        QStringList files = SimulatedCameraBackend::imageFiles(m_folder);
        if (files.isEmpty())
            return;
        {
            // The worker outlives a stop, so a frame queued earlier may still be reading this
            // state. `next` is deliberately left out of the reset: serving resumes where it stood,
            // and serveNext wraps it if the new list is shorter.
            std::lock_guard lock(m_state->mutex);
            m_state->files = std::move(files);
            m_state->decoded.clear(); // the folder is read afresh at every start
            m_state->decodedBytes = 0;
            m_state->lastPath.clear();
            m_state->last = {};
        }
        if (!m_worker)
            m_worker = std::make_unique<SerialQueue>(QStringLiteral("app.somvale.camera.simulated"));
        // The callback captures the shared objects and not `this`, so a tick never touches the
        // session's own members.
        m_timer = m_scheduler.schedule(
            m_interval, m_worker->context(),
            [state = m_state, mailbox = m_mailbox, preview = m_preview] {
                serveNext(*state, *mailbox, *preview);
            },
            true);
        m_running = true;
    }

    void stopRunning() override
    {
        if (!m_running)
            return;
        // Only the timer ends here; the worker, the cache and the file list stay until the next
        // start or the destructor.
        m_scheduler.cancel(m_timer);
        m_running = false;
    }

    // Configuration calls take effect at once, so there is nothing to collect or commit.
    void beginConfiguration() override {}
    void commitConfiguration() override {}
    void removeAllInputs() override { m_input.reset(); }
    bool canSetPreset(SessionPreset) const override { return true; }
    void setPreset(SessionPreset) override {}
    // One input at a time, and only this backend's own camera type; removeAllInputs() makes room
    // for another.
    bool canAddInput(const CameraDevice& camera) const override
    {
        return !m_input && dynamic_cast<const SimulatedCamera*>(&camera);
    }
    void addInput(std::shared_ptr<CameraDevice> camera) override { m_input = std::move(camera); }
    bool hasOutput(CameraOutputKind kind) const override { return m_outputs.count(kind) > 0; }
    bool canAddOutput(CameraOutputKind) const override { return true; }
    void addOutput(CameraOutputKind kind) override { m_outputs.insert(kind); }
    void setDiscardsLateFrames(bool discard) override { m_mailbox->setDiscardsLateFrames(discard); }
    QList<std::uint32_t> availablePixelFormats() const override { return {pixelFormatBGRA}; }
    void setPixelFormat(std::uint32_t) override {}
    // Video and preview share one connection object, and there is none until an input is added.
    CameraConnection* videoConnection() override { return m_input ? &m_connection : nullptr; }
    CameraConnection* previewConnection() override { return m_input ? &m_connection : nullptr; }
    void setPreviewSink(QVideoSink* sink) override { m_preview->setSink(sink); }
    void setFrameHandler(FrameHandler handler, QObject* context) override
    {
        m_mailbox->setHandler(std::move(handler), context);
    }
    void setEventHandler(EventHandler) override {} // a folder is never interrupted

private:
    // A file as served: its upright picture and the same picture as a preview frame.
    struct Decoded {
        QImage image;
        QVideoFrame video;
    };
    // Decoded files are kept while they fit this budget, so a small folder is decoded once per start
    // rather than five times a second; a larger one decodes the rest as it serves them. The file
    // served last is kept whatever its size, so one large still is not decoded again for every frame.
    static constexpr qsizetype decodedBudgetBytes = 64 * 1024 * 1024;

    struct State {
        std::mutex mutex;
        QStringList files;
        qsizetype next = 0;
        std::map<QString, Decoded> decoded; // the worker's own, cleared by each start
        qsizetype decodedBytes = 0;
        QString lastPath; // the last file decoded beyond the budget, and its picture
        Decoded last;
    };

    // On the worker: the next file in turn becomes the frame.
    static void serveNext(State& state, CameraFrameMailbox& mailbox, CameraPreviewFeed& preview)
    {
        QString path;
        {
            // The lock covers only the choice of path, so a slow decode does not hold up
            // startRunning().
            std::lock_guard lock(state.mutex);
            if (state.files.isEmpty())
                return;
            // With 3 files, `next` runs 0, 1, 2, 0. If it stood at 4 when a restart found only 3
            // files, 4 % 3 serves index 1 and `next` becomes 2.
            path = state.files.at(state.next % state.files.size());
            state.next = (state.next + 1) % state.files.size();
        }
        const Decoded frame = decodedFile(state, path);
        if (frame.image.isNull()) {
            mailbox.push(CameraFrame{}); // an unreadable file is a frame without an image
            return;
        }
        preview.push(frame.video);
        // Capturing the image alone keeps the preview frame out of the callback; the QImage copy
        // shares its pixels.
        const QImage image = frame.image;
        mailbox.push(CameraFrame{true, image.size(), [image] { return image; }});
    }

    // Looks in the cache, then in the single `last` slot, and decodes only when both miss.
    // Decoding runs between the two locked sections, without the mutex.
    static Decoded decodedFile(State& state, const QString& path)
    {
        {
            std::lock_guard lock(state.mutex);
            const auto found = state.decoded.find(path);
            if (found != state.decoded.end())
                return found->second;
            if (!state.lastPath.isEmpty() && state.lastPath == path)
                return state.last;
        }
        Decoded frame;
        frame.image = readUpright(path);
        if (!frame.image.isNull())
            frame.video = videoFrameOf(frame.image);
        // Counts the image and its equally large preview copy. A 1920x1080 picture takes 2 *
        // 8,294,400 = 16,588,800 bytes, so four fit the budget and a fifth goes to `last`. An
        // unreadable file counts 0 and is therefore cached too: it is not tried again until the
        // next start.
        const qsizetype bytes = 2 * frame.image.sizeInBytes();
        std::lock_guard lock(state.mutex);
        if (state.decodedBytes + bytes <= decodedBudgetBytes) {
            state.decoded.emplace(path, frame);
            state.decodedBytes += bytes;
        } else {
            // There is one such slot, so two files beyond the budget displace each other and are
            // decoded again on every round.
            state.lastPath = path;
            state.last = frame;
        }
        return frame;
    }

    QString m_folder;
    // Held by reference: the scheduler must outlive the session, whose destructor may still cancel
    // a timer on it.
    Scheduler& m_scheduler;
    std::chrono::milliseconds m_interval;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::shared_ptr<CameraFrameMailbox> m_mailbox = std::make_shared<CameraFrameMailbox>();
    std::shared_ptr<CameraPreviewFeed> m_preview = std::make_shared<CameraPreviewFeed>();
    UprightConnection m_connection;
    std::shared_ptr<CameraDevice> m_input;
    std::set<CameraOutputKind> m_outputs;
    std::atomic<bool> m_running = false;
    Scheduler::TimerId m_timer = 0;
    std::unique_ptr<SerialQueue> m_worker;
};

} // namespace

SimulatedCameraBackend::SimulatedCameraBackend(QString folder, Scheduler& scheduler,
                                               std::chrono::milliseconds frameInterval)
    : m_folder(std::move(folder))
    , m_scheduler(scheduler)
    , m_frameInterval(frameInterval)
{
}

SimulatedCameraBackend::~SimulatedCameraBackend() = default;

// The folder is listed at every call, so a camera can appear or vanish as images come and go. The
// requested position is ignored.
std::shared_ptr<CameraDevice> SimulatedCameraBackend::defaultCamera(CameraPosition)
{
    if (imageFiles(m_folder).isEmpty())
        return nullptr;
    return std::make_shared<SimulatedCamera>();
}

std::shared_ptr<CameraSession> SimulatedCameraBackend::createSession()
{
    return std::make_shared<SimulatedSession>(m_folder, m_scheduler, m_frameInterval);
}

QStringList SimulatedCameraBackend::imageFiles(const QString& folder)
{
    // QDir takes an empty path as the current directory, which would serve whatever images happen
    // to lie there.
    if (folder.isEmpty())
        return {};
    QStringList patterns;
    // The patterns follow the image plugins Qt finds at run time, "png" giving "*.png". QDir
    // matches name filters without regard to case by default, so PHOTO.PNG is found as well.
    for (const QByteArray& suffix : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
    // Subfolders are not searched, and a missing folder yields an empty list. Sorting is by
    // character, not by number: 10.png comes before 2.png.
    const QDir dir(folder);
    QStringList files;
    for (const QString& name :
         dir.entryList(patterns, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase))
        files << dir.filePath(name);
    return files;
}

} // namespace somvale
