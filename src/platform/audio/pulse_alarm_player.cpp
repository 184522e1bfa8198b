#include "platform/audio/pulse_alarm_player.h"

#include "platform/audio/alarm_loop_device.h"
#include "platform/audio/pulse_connection.h"
#include "platform/audio/pulse_loop.h"
#include "platform/audio/wav_file.h"

#include <QCoreApplication>

#include <pulse/channelmap.h>
#include <pulse/introspect.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/volume.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace somvale {

const std::chrono::milliseconds PulseAlarmPlayer::retryInterval = PulseConnection::retryInterval;
const std::chrono::milliseconds PulseAlarmPlayer::answerLimit = PulseConnection::answerLimit;
const std::chrono::milliseconds PulseAlarmPlayer::closeLimit = PulseLoop::closeLimit;

namespace {

// The format and sample bytes of a WAV file, in libpulse's terms.
struct Pcm {
    pa_sample_spec sampleFormat{};
    pa_channel_map map{};
    QByteArray samples;
};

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

std::optional<Pcm> readWav(const QByteArray& wav) {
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

// The player thread's side of one sound: its connection and its stream. Made and used on the
// player's thread only.
class SirenOutput {
public:
    SirenOutput(pa_mainloop_api* api, QByteArray server, QByteArray name, Pcm pcm,
                std::function<void(const QString&)> failed)
        : m_name(std::move(name))
        , m_pcm(std::move(pcm))
        , m_failed(std::move(failed))
        , m_connection(api, std::move(server),
                       {[this](pa_context* context) { openStream(context); },
                        [this](PulseConnection::Loss loss, const QString& reason) { lost(loss, reason); },
                        [this](const QString& reason) { m_failed(reason); }}) {}
    ~SirenOutput() { release(); }
    SirenOutput(const SirenOutput&) = delete;
    SirenOutput& operator=(const SirenOutput&) = delete;

    void play(float volume, int loops) {
        m_wanted = true;
        m_volume = std::clamp(volume, 0.0f, 1.0f);
        m_loops = loops;
        releaseStream();
        m_connection.open();
    }

    void stop() { release(); }

    // The loop ended by itself: nothing of this sound can play any more.
    void loopEnded() {
        const bool wanted = m_wanted;
        release();
        if (wanted)
            m_failed(QStringLiteral("the sound thread ended"));
    }

    void release() {
        m_wanted = false;
        releaseStream();
        m_connection.close();
    }

private:
    void lost(PulseConnection::Loss loss, const QString& reason) {
        releaseStream();
        if (loss != PulseConnection::Loss::finished)
            m_failed(reason);
    }

    void releaseStream() {
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_started_callback(m_stream, nullptr, nullptr);
            pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        m_samples.reset();
        m_draining = false;
    }

    void openStream(pa_context* context) {
        m_samples = std::make_unique<AlarmLoopDevice>(m_pcm.samples, m_loops);
        m_samples->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_stream = pa_stream_new(context, m_name.constData(), &m_pcm.sampleFormat, &m_pcm.map);
        if (!m_stream) {
            m_connection.fail(m_connection.reason());
            return;
        }
        pa_stream_set_state_callback(m_stream, &SirenOutput::streamChanged, this);
        pa_stream_set_write_callback(m_stream, &SirenOutput::writable, this);
        pa_stream_set_started_callback(m_stream, &SirenOutput::started, this);
        pa_stream_set_suspended_callback(m_stream, &SirenOutput::suspended, this);
        pa_cvolume volume;
        pa_cvolume_set(&volume, m_pcm.sampleFormat.channels, pa_sw_volume_from_linear(m_volume));
        // Unmuted, whatever the server remembers of earlier siren streams; and it keeps its output
        // from falling asleep (no PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND).
        if (pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_START_UNMUTED, &volume, nullptr) < 0)
            m_connection.fail(m_connection.reason());
    }

    // An output the user suspended keeps a new stream silent: it is asked to wake.
    void wakeOutput() {
        if (pa_stream_is_suspended(m_stream) != 1)
            return;
        if (pa_operation* operation = pa_context_suspend_sink_by_index(
                m_connection.context(), pa_stream_get_device_index(m_stream), 0, nullptr, nullptr))
            pa_operation_unref(operation);
    }

    static void streamChanged(pa_stream* stream, void* self) {
        auto* output = static_cast<SirenOutput*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            output->wakeOutput();
            // Ready is not heard: the stream must also start playing in time.
            output->m_connection.expect(
                QStringLiteral("the sound output did not play the sound within %1 s (it stays suspended)")
                    .arg(PulseConnection::answerLimit.count() / 1000));
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            output->m_connection.fail(output->m_connection.reason());
            break;
        default:
            break;
        }
    }

    static void started(pa_stream*, void* self) { static_cast<SirenOutput*>(self)->m_connection.satisfied(); }

    static void suspended(pa_stream*, void* self) { static_cast<SirenOutput*>(self)->wakeOutput(); }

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
            output->m_connection.fail(output->m_connection.reason());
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
        if (success)
            static_cast<SirenOutput*>(self)->m_connection.finish();
    }

    QByteArray m_name;
    Pcm m_pcm;
    std::function<void(const QString&)> m_failed;
    bool m_wanted = false;
    float m_volume = 1.0f;
    int m_loops = 0;
    pa_stream* m_stream = nullptr;
    std::unique_ptr<AlarmLoopDevice> m_samples;
    std::vector<char> m_buffer;
    bool m_draining = false;
    PulseConnection m_connection; // last: it goes first, while the stream's callbacks still have their object
};

// The sounds of one thread, touched only on that thread.
struct SirenOutputs {
    std::vector<std::shared_ptr<SirenOutput>> list;
};

// The player's thread: its loop and the sounds that live on it. The player and each of its sounds
// keep it; the last to go ends the thread, waiting a bounded time.
struct SirenThread {
    std::shared_ptr<SirenOutputs> outputs = std::make_shared<SirenOutputs>();
    PulseLoop loop{"somvale-siren", [outputs = outputs] {
                       for (const std::shared_ptr<SirenOutput>& output : outputs->list)
                           output->loopEnded();
                       outputs->list.clear();
                   }};

    ~SirenThread() {
        // The sounds let go of the server on their own thread, before it ends.
        loop.post([outputs = outputs](pa_mainloop_api*) {
            for (const std::shared_ptr<SirenOutput>& output : outputs->list)
                output->release();
            outputs->list.clear();
        });
    }
};

// The main thread's side: every call leaves a job for the player's thread and returns. Failures come
// back through the main thread's event queue.
class PulseAlarmSound final : public AlarmSound {
public:
    PulseAlarmSound(std::shared_ptr<SirenThread> thread, QByteArray server, QByteArray name, Pcm pcm);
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
    // The sound on the player's thread, once made there.
    using Slot = std::shared_ptr<std::shared_ptr<SirenOutput>>;

    std::shared_ptr<Link> m_link = std::make_shared<Link>();
    std::shared_ptr<SirenThread> m_thread; // keeps the loop running
    Slot m_slot = std::make_shared<std::shared_ptr<SirenOutput>>();
    int m_loops = 0;
    float m_volume = 1.0f;
};

PulseAlarmSound::PulseAlarmSound(std::shared_ptr<SirenThread> thread, QByteArray server, QByteArray name,
                                 Pcm pcm)
    : m_thread(std::move(thread)) {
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
    m_thread->loop.post([slot = m_slot, outputs = m_thread->outputs, server = std::move(server),
                         name = std::move(name), pcm = std::move(pcm),
                         failed = std::move(failed)](pa_mainloop_api* api) mutable {
        *slot = std::make_shared<SirenOutput>(api, std::move(server), std::move(name), std::move(pcm),
                                              std::move(failed));
        outputs->list.push_back(*slot);
    });
}

PulseAlarmSound::~PulseAlarmSound() {
    m_thread->loop.post([slot = m_slot, outputs = m_thread->outputs](pa_mainloop_api*) {
        if (!*slot)
            return;
        (*slot)->stop();
        std::erase(outputs->list, *slot);
        slot->reset();
    });
}

bool PulseAlarmSound::play() {
    // A loop that ended by itself plays nothing: that is said, never dropped in silence.
    if (!m_thread->loop.isRunning())
        return false;
    m_thread->loop.post([slot = m_slot, volume = m_volume, loops = m_loops](pa_mainloop_api*) {
        if (*slot)
            (*slot)->play(volume, loops);
    });
    return true;
}

void PulseAlarmSound::stop() {
    m_thread->loop.post([slot = m_slot](pa_mainloop_api*) {
        if (*slot)
            (*slot)->stop();
    });
}

} // namespace

struct PulseAlarmPlayer::Impl {
    QByteArray server;
    QByteArray streamName;
    std::shared_ptr<SirenThread> thread = std::make_shared<SirenThread>();
};

PulseAlarmPlayer::PulseAlarmPlayer(QByteArray server, QByteArray streamName)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->server = std::move(server);
    m_impl->streamName = std::move(streamName);
}

PulseAlarmPlayer::~PulseAlarmPlayer() = default;

std::unique_ptr<AlarmSound> PulseAlarmPlayer::make(const QByteArray& wav) {
    // A loop that ended by itself is replaced: the next sound gets a fresh thread.
    if (!m_impl->thread->loop.isRunning())
        m_impl->thread = std::make_shared<SirenThread>();
    if (!m_impl->thread->loop.isRunning())
        return nullptr;
    std::optional<Pcm> pcm = readWav(wav);
    if (!pcm)
        return nullptr;
    return std::make_unique<PulseAlarmSound>(m_impl->thread, m_impl->server, m_impl->streamName,
                                             std::move(*pcm));
}

} // namespace somvale
