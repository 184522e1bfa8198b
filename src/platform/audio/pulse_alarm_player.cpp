#include "platform/audio/pulse_alarm_player.h"

#include "platform/audio/alarm_loop_device.h"
#include "platform/audio/wav_file.h"

#include <QCoreApplication>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/volume.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <thread>
#include <vector>

namespace somvale {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// The player thread's side of one sound: its connection, its stream and the deadlines of both. Made
// on the main thread, then touched only on the player's thread.
class SirenOutput {
public:
    SirenOutput(pa_mainloop_api* api, QByteArray server, PulseAlarmPlayer::Pcm pcm,
                std::function<void(const QString&)> failed)
        : m_api(api)
        , m_server(std::move(server))
        , m_pcm(std::move(pcm))
        , m_failed(std::move(failed)) {}
    ~SirenOutput() { release(); }
    SirenOutput(const SirenOutput&) = delete;
    SirenOutput& operator=(const SirenOutput&) = delete;

    void play(float volume, int loops) {
        m_wanted = true;
        m_volume = std::clamp(volume, 0.0f, 1.0f);
        m_loops = loops;
        start();
    }

    void stop() {
        m_wanted = false;
        m_retryAt.reset();
        release();
    }

    // Does what is due by `now`, between two turns of the loop (never inside a libpulse callback), and
    // says when it next has something to do.
    std::optional<Clock::time_point> tick(Clock::time_point now) {
        if (m_answerBy && now >= *m_answerBy)
            fail(QStringLiteral("the sound server did not answer within %1 s")
                     .arg(PulseAlarmPlayer::answerLimit.count() / 1000));
        if (m_retryAt && now >= *m_retryAt) {
            m_retryAt.reset();
            start();
        }
        // Last, so that a start which failed at once lets go of its connection now too.
        if (m_dropPending)
            release();
        return earliest(m_answerBy, m_retryAt);
    }

    void release() {
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        m_samples.reset();
        m_answerBy.reset();
        m_draining = false;
        m_dropPending = false;
    }

private:
    // A fresh connection each time: one that failed, or met a server that did not answer, is never
    // used again.
    void start() {
        release();
        if (!m_wanted)
            return;
        m_answerBy = Clock::now() + PulseAlarmPlayer::answerLimit;
        m_context = pa_context_new(m_api, "Somvale");
        if (!m_context) {
            fail(QStringLiteral("the sound server's client could not be made"));
            return;
        }
        pa_context_set_state_callback(m_context, &SirenOutput::contextChanged, this);
        // No autospawn: the siren never starts a sound server.
        if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            fail(reason());
    }

    void openStream() {
        m_samples = std::make_unique<AlarmLoopDevice>(m_pcm.samples, m_loops);
        m_samples->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_stream = pa_stream_new(m_context, "Siren", &m_pcm.sampleFormat, &m_pcm.map);
        if (!m_stream) {
            fail(reason());
            return;
        }
        pa_stream_set_state_callback(m_stream, &SirenOutput::streamChanged, this);
        pa_stream_set_write_callback(m_stream, &SirenOutput::writable, this);
        pa_cvolume volume;
        pa_cvolume_set(&volume, m_pcm.sampleFormat.channels, pa_sw_volume_from_linear(m_volume));
        if (pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_NOFLAGS, &volume, nullptr) < 0)
            fail(reason());
    }

    // Inside libpulse's callbacks the connection is only marked: it is released on the loop's next
    // turn, since libpulse still uses it after the callback returns.
    void fail(const QString& why) {
        if (m_dropPending)
            return;
        m_dropPending = true;
        m_answerBy.reset();
        m_failed(why);
        if (m_wanted)
            m_retryAt = Clock::now() + PulseAlarmPlayer::retryInterval;
    }

    QString reason() const {
        const int error = m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN;
        return QString::fromUtf8(pa_strerror(error));
    }

    static void contextChanged(pa_context* context, void* self) {
        auto* output = static_cast<SirenOutput*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            output->openStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            output->fail(output->reason());
            break;
        default:
            break;
        }
    }

    static void streamChanged(pa_stream* stream, void* self) {
        auto* output = static_cast<SirenOutput*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            output->m_answerBy.reset();
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            output->fail(output->reason());
            break;
        default:
            break;
        }
    }

    static void writable(pa_stream* stream, size_t bytes, void* self) {
        auto* output = static_cast<SirenOutput*>(self);
        if (output->m_draining || !output->m_samples)
            return;
        const size_t frame = pa_frame_size(&output->m_pcm.sampleFormat);
        bytes -= bytes % frame;
        if (bytes == 0)
            return;
        output->m_buffer.resize(bytes);
        const qint64 read = output->m_samples->read(output->m_buffer.data(), static_cast<qint64>(bytes));
        if (read > 0 && pa_stream_write(stream, output->m_buffer.data(), static_cast<size_t>(read), nullptr,
                                        0, PA_SEEK_RELATIVE) < 0) {
            output->fail(output->reason());
            return;
        }
        if (output->m_samples->atEnd()) {
            // The last loop is written: let it play out, then the stream ends without a retry.
            output->m_draining = true;
            if (pa_operation* operation = pa_stream_drain(stream, &SirenOutput::drained, self))
                pa_operation_unref(operation);
        }
    }

    static void drained(pa_stream*, int success, void* self) {
        auto* output = static_cast<SirenOutput*>(self);
        if (success)
            output->m_dropPending = true;
    }

    pa_mainloop_api* m_api;
    QByteArray m_server;
    PulseAlarmPlayer::Pcm m_pcm;
    std::function<void(const QString&)> m_failed;

    bool m_wanted = false;
    float m_volume = 1.0f;
    int m_loops = 0;

    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::unique_ptr<AlarmLoopDevice> m_samples;
    std::vector<char> m_buffer;
    bool m_draining = false;
    bool m_dropPending = false;
    std::optional<Clock::time_point> m_answerBy; // not ready by then: the server did not answer
    std::optional<Clock::time_point> m_retryAt;
};

} // namespace

// The player's thread runs a plain pa_mainloop itself, turn by turn: between turns it runs the jobs
// other threads left and the sounds' deadlines. Other threads never take a lock libpulse holds; they
// only queue a job and wake the loop.
class PulseAlarmPlayer::Loop {
public:
    explicit Loop(QByteArray server)
        : m_server(std::move(server))
        , m_mainloop(pa_mainloop_new()) {
        if (m_mainloop)
            pa_mainloop_set_poll_func(m_mainloop, &Loop::poll, this);
    }
    ~Loop() {
        if (m_mainloop)
            pa_mainloop_free(m_mainloop);
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    [[nodiscard]] bool isValid() const { return m_mainloop != nullptr; }
    // Valid as long as the loop: sounds keep it, and use it only on the loop's thread.
    [[nodiscard]] pa_mainloop_api* api() const { return pa_mainloop_get_api(m_mainloop); }
    [[nodiscard]] const QByteArray& server() const { return m_server; }

    // Any thread.
    void post(std::function<void()> job) {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_mainloop)
            pa_mainloop_wakeup(m_mainloop);
    }

    void add(std::shared_ptr<SirenOutput> output) {
        post([this, output] { m_outputs.push_back(output); });
    }

    void remove(std::shared_ptr<SirenOutput> output) {
        post([this, output = std::move(output)] {
            output->stop();
            std::erase(m_outputs, output);
        });
    }

    void quit() {
        post([this] { m_running = false; });
    }

    // Any thread: true once the loop has ended and let go of the sound server.
    bool waitUntilFinished(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_ended.wait_for(lock, limit, [this] { return m_finished; });
    }

    // The player's thread.
    void run() {
        while (m_running) {
            runJobs();
            if (!m_running)
                break;
            std::optional<Clock::time_point> next;
            const Clock::time_point now = Clock::now();
            for (const std::shared_ptr<SirenOutput>& output : m_outputs)
                next = earliest(next, output->tick(now));
            int timeout = -1;
            if (next) {
                const auto wait = std::chrono::ceil<std::chrono::microseconds>(*next - Clock::now());
                timeout = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60'000'000));
            }
            if (pa_mainloop_prepare(m_mainloop, timeout) < 0 || pa_mainloop_poll(m_mainloop) < 0 ||
                pa_mainloop_dispatch(m_mainloop) < 0)
                break;
        }
        for (const std::shared_ptr<SirenOutput>& output : m_outputs)
            output->release();
        m_outputs.clear();
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
        pa_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
        m_finished = true;
        m_ended.notify_all();
    }

private:
    // pa_mainloop_prepare() empties the wakeup pipe, so a job left between the last runJobs() and
    // then would wait for the next event: it is looked for here, after that, instead.
    static int poll(pollfd* fds, unsigned long count, int timeout, void* self) {
        auto* loop = static_cast<Loop*>(self);
        {
            std::lock_guard lock(loop->m_mutex);
            if (!loop->m_jobs.empty())
                timeout = 0;
        }
        return ::poll(fds, count, timeout);
    }

    void runJobs() {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(m_mutex);
            jobs.swap(m_jobs);
        }
        for (std::function<void()>& job : jobs)
            job();
    }

    QByteArray m_server;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    pa_mainloop* m_mainloop; // freed under m_mutex, so a late wakeup never meets a freed loop
    std::vector<std::function<void()>> m_jobs;
    bool m_finished = false;
    // The loop's thread only.
    bool m_running = true;
    std::vector<std::shared_ptr<SirenOutput>> m_outputs;
};

// The main thread's hold on the player's thread: the player and each of its sounds keep it, and the
// last to go ends the thread, waiting a bounded time.
class PulseAlarmPlayer::Thread {
public:
    explicit Thread(QByteArray server)
        : m_loop(std::make_shared<Loop>(std::move(server))) {
        if (!m_loop->isValid())
            return;
        try {
            m_thread = std::thread([loop = m_loop] { loop->run(); });
        } catch (const std::system_error&) {
        }
    }
    ~Thread() {
        if (!m_thread.joinable())
            return;
        m_loop->quit();
        // A thread that does not end in time keeps the loop alive by itself and is left to it.
        if (m_loop->waitUntilFinished(closeLimit))
            m_thread.join();
        else
            m_thread.detach();
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    [[nodiscard]] bool isRunning() const { return m_thread.joinable(); }
    [[nodiscard]] Loop& loop() const { return *m_loop; }

private:
    std::shared_ptr<Loop> m_loop;
    std::thread m_thread;
};

namespace {

// The main thread's side: every call leaves a job for the player's thread and returns. Failures come
// back through the main thread's event queue.
class PulseAlarmSound final : public AlarmSound {
public:
    PulseAlarmSound(std::shared_ptr<PulseAlarmPlayer::Thread> thread, PulseAlarmPlayer::Pcm pcm);
    ~PulseAlarmSound() override;
    PulseAlarmSound(const PulseAlarmSound&) = delete;
    PulseAlarmSound& operator=(const PulseAlarmSound&) = delete;

    void setNumberOfLoops(int loops) override { m_loops = loops; }
    void setVolume(float volume) override { m_volume = volume; }
    void prepareToPlay() override {}
    bool play() override;
    void stop() override;
    void setFailureHandler(std::function<void(const QString& reason)> handler) override {
        m_link->failed = std::move(handler);
    }

private:
    // Main thread only.
    struct Link {
        std::function<void(const QString&)> failed;
    };

    std::shared_ptr<Link> m_link = std::make_shared<Link>();
    std::shared_ptr<PulseAlarmPlayer::Thread> m_thread; // keeps the loop below running
    PulseAlarmPlayer::Loop& m_loop;
    std::shared_ptr<SirenOutput> m_output;
    int m_loops = 0;
    float m_volume = 1.0f;
};

} // namespace

PulseAlarmSound::PulseAlarmSound(std::shared_ptr<PulseAlarmPlayer::Thread> thread, PulseAlarmPlayer::Pcm pcm)
    : m_thread(std::move(thread))
    , m_loop(m_thread->loop()) {
    // The link is only ever locked, and released, on the main thread.
    auto failed = [weak = std::weak_ptr<Link>(m_link)](const QString& reason) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, reason] {
                const std::shared_ptr<Link> link = weak.lock();
                if (link && link->failed)
                    link->failed(reason);
            },
            Qt::QueuedConnection);
    };
    m_output =
        std::make_shared<SirenOutput>(m_loop.api(), m_loop.server(), std::move(pcm), std::move(failed));
    m_loop.add(m_output);
}

PulseAlarmSound::~PulseAlarmSound() {
    m_loop.remove(std::move(m_output));
}

bool PulseAlarmSound::play() {
    m_loop.post([output = m_output, volume = m_volume, loops = m_loops] { output->play(volume, loops); });
    return true;
}

void PulseAlarmSound::stop() {
    m_loop.post([output = m_output] { output->stop(); });
}

PulseAlarmPlayer::PulseAlarmPlayer(QByteArray server)
    : m_thread(std::make_shared<Thread>(std::move(server))) {}

PulseAlarmPlayer::~PulseAlarmPlayer() = default;

std::unique_ptr<AlarmSound> PulseAlarmPlayer::make(const QByteArray& wav) {
    if (!m_thread->isRunning())
        return nullptr;
    auto pcm = readWav(wav);
    if (!pcm)
        return nullptr;
    return std::make_unique<PulseAlarmSound>(m_thread, std::move(*pcm));
}

namespace {

std::optional<pa_sample_format_t> pcmFormat(int bits) {
    switch (bits) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 24:
        return PA_SAMPLE_S24LE;
    case 32:
        return PA_SAMPLE_S32LE;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<PulseAlarmPlayer::Pcm> PulseAlarmPlayer::readWav(const QByteArray& wav) {
    const std::optional<WavFile::Pcm> file = WavFile::read(wav);
    if (!file)
        return std::nullopt;
    const std::optional<pa_sample_format_t> format = pcmFormat(file->bits);
    if (!format || file->channels > int(PA_CHANNELS_MAX))
        return std::nullopt;
    Pcm pcm;
    pcm.sampleFormat.format = *format;
    pcm.sampleFormat.rate = file->rate;
    pcm.sampleFormat.channels = static_cast<uint8_t>(file->channels);
    if (!pa_sample_spec_valid(&pcm.sampleFormat))
        return std::nullopt;
    // WAV files order their channels as WAVE_FORMAT_EXTENSIBLE does.
    pa_channel_map_init_extend(&pcm.map, pcm.sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX);
    pcm.samples = file->samples;
    return pcm;
}

} // namespace somvale
