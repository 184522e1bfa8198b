#include "platform/audio/pulse_audio_input.h"

#include "platform/audio/audio_devices.h"
#include "platform/audio/pulse_connection.h"
#include "platform/audio/pulse_loop.h"

#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace somvale {

namespace {

// What the caller's thread and the loop share. The tap and the events of a stream reach the caller
// only while that stream is the current one; stop() makes a new one current, so after it returns no
// buffer or event of an older stream reaches the caller.
struct Shared {
    std::mutex mutex;
    AudioInput::TapHandler tap;
    AudioInput::EventHandler events;
    std::uint64_t current = 0;
    bool running = false;

    // Under the lock: removeTap() waits for a buffer being handed over, and none comes after it.
    void deliver(std::uint64_t stream, const AudioInputBuffer& buffer) {
        std::lock_guard lock(mutex);
        if (stream == current && tap)
            tap(buffer);
    }

    // Under the lock too, so that once the handler is replaced the old one is never called again.
    void report(std::uint64_t stream, AudioInputEvent event, const QString& reason) {
        std::lock_guard lock(mutex);
        if (stream != current || !running)
            return;
        if (event == AudioInputEvent::lost)
            running = false;
        if (events)
            events(event, reason);
    }
};

// One recording: its connection and its record stream, made and used on the loop's thread only.
class MicrophoneStream {
public:
    struct Setup {
        QByteArray source;
        pa_sample_spec format{};
        std::int64_t bufferFrames = 0;
    };

    MicrophoneStream(pa_mainloop_api* api, Setup setup, std::shared_ptr<Shared> shared, std::uint64_t id)
        : m_api(api)
        , m_setup(std::move(setup))
        , m_shared(std::move(shared))
        , m_id(id)
        , m_connection(api, {},
                       {[this](pa_context* context) { openStream(context); },
                        [this](PulseConnection::Loss, const QString& reason) { giveUp(reason); },
                        [this](const QString& reason) { giveUp(reason); }}) {}
    ~MicrophoneStream() {
        release();
        stopWatching();
    }
    MicrophoneStream(const MicrophoneStream&) = delete;
    MicrophoneStream& operator=(const MicrophoneStream&) = delete;

    void open() { m_connection.open(); }

    // Not inside a libpulse callback of this connection.
    void release() {
        releaseStream();
        m_connection.close();
    }

private:
    // Everything on the server is let go, once; starting again is the caller's decision.
    void giveUp(const QString& reason) {
        if (m_gaveUp)
            return;
        m_gaveUp = true;
        releaseStream();
        m_connection.close();
        m_shared->report(m_id, AudioInputEvent::lost, reason);
    }

    void releaseStream() {
        stopWatching();
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_pending.clear();
    }

    void openStream(pa_context* context) {
        m_stream = pa_stream_new(context, "Snore listening", &m_setup.format, nullptr);
        if (!m_stream) {
            m_connection.fail(m_connection.reason());
            return;
        }
        pa_stream_set_state_callback(m_stream, &MicrophoneStream::streamChanged, this);
        pa_stream_set_read_callback(m_stream, &MicrophoneStream::readable, this);
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes); // every field at the server's default...
        attributes.fragsize = static_cast<uint32_t>(m_setup.bufferFrames * pa_frame_size(&m_setup.format));
        // ...but the fragment: one tap buffer's worth per read.
        m_connection.expect(QStringLiteral("the microphone's recording did not start within %1 s")
                                .arg(PulseConnection::answerLimit.count() / 1000));
        if (pa_stream_connect_record(m_stream, m_setup.source.isEmpty() ? nullptr : m_setup.source.constData(),
                                     &attributes, PA_STREAM_NOFLAGS) < 0)
            m_connection.fail(m_connection.reason());
    }

    static void streamChanged(pa_stream* stream, void* self) {
        auto* recording = static_cast<MicrophoneStream*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            recording->m_connection.satisfied();
            recording->m_heard = true;
            recording->watch();
            recording->m_shared->report(recording->m_id, AudioInputEvent::recording, {});
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // Given up on the loop's next turn: libpulse still uses the stream after this returns.
            recording->m_connection.fail(recording->m_connection.reason());
            break;
        default:
            break;
        }
    }

    static void readable(pa_stream* stream, size_t, void* self) {
        auto* recording = static_cast<MicrophoneStream*>(self);
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0) {
                recording->m_connection.fail(recording->m_connection.reason());
                return;
            }
            if (bytes == 0)
                return;
            recording->m_heard = true;
            // A hole (no data) is a gap in the recording; it is skipped.
            if (data)
                recording->take(static_cast<const char*>(data), bytes);
            pa_stream_drop(stream);
        }
    }

    // A recording that brings nothing for a whole answer limit is as good as lost: a server that
    // hangs keeps its streams open and silent.
    void watch() {
        stopWatching();
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(PulseConnection::answerLimit.count()) * PA_USEC_PER_MSEC);
        m_watch = m_api->time_new(m_api, &when, &MicrophoneStream::watchDue, this);
    }

    void stopWatching() {
        if (m_watch)
            m_api->time_free(m_watch);
        m_watch = nullptr;
    }

    static void watchDue(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* recording = static_cast<MicrophoneStream*>(self);
        api->time_free(event);
        recording->m_watch = nullptr;
        if (!std::exchange(recording->m_heard, false)) {
            recording->m_connection.fail(QStringLiteral("the microphone sent nothing for %1 s")
                                             .arg(PulseConnection::answerLimit.count() / 1000));
            return;
        }
        recording->watch();
    }

    // Hands whole frames to the tap in buffers of at most one tap buffer; a partial frame waits for
    // the next read.
    void take(const char* data, size_t bytes) {
        m_pending.insert(m_pending.end(), data, data + bytes);
        const int channels = m_setup.format.channels;
        const size_t frameBytes = pa_frame_size(&m_setup.format);
        const size_t frames = m_pending.size() / frameBytes;
        size_t done = 0;
        while (done < frames) {
            const size_t chunk = std::min<size_t>(frames - done, static_cast<size_t>(m_setup.bufferFrames));
            // Copied out rather than reinterpreted: the bytes carry no float alignment guarantee.
            m_floats.resize(chunk * static_cast<size_t>(channels));
            std::memcpy(m_floats.data(), m_pending.data() + done * frameBytes, m_floats.size() * sizeof(float));
            AudioInputBuffer buffer;
            buffer.samples = m_floats.data();
            buffer.channelCount = channels;
            buffer.frameLength = static_cast<std::int64_t>(chunk);
            buffer.sampleRate = static_cast<double>(m_setup.format.rate);
            m_shared->deliver(m_id, buffer);
            done += chunk;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done * frameBytes));
    }

    pa_mainloop_api* m_api;
    Setup m_setup;
    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_id;
    pa_stream* m_stream = nullptr;
    std::vector<char> m_pending;
    std::vector<float> m_floats;
    bool m_gaveUp = false;
    bool m_heard = false; // something came since the last look
    pa_time_event* m_watch = nullptr;
    PulseConnection m_connection; // last: it goes first, while the stream's callbacks still have their object
};

using StreamSlot = std::shared_ptr<std::unique_ptr<MicrophoneStream>>;

} // namespace

struct PulseAudioInput::Impl {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    StreamSlot slot = std::make_shared<std::unique_ptr<MicrophoneStream>>(); // the loop's thread only
    // Snore queue only.
    MicrophoneStream::Setup setup;
    PulseLoop loop{"somvale-mic", [slot = slot, shared = shared] {
                       std::uint64_t current = 0;
                       {
                           std::lock_guard lock(shared->mutex);
                           current = shared->current;
                       }
                       slot->reset();
                       shared->report(current, AudioInputEvent::lost,
                                      QStringLiteral("the microphone's sound thread ended"));
                   }};

    ~Impl() {
        // The stream lets go of the server on its own thread, before it ends.
        loop.post([slot = slot](pa_mainloop_api*) { slot->reset(); });
    }
};

PulseAudioInput::PulseAudioInput()
    : m_impl(std::make_shared<Impl>()) {
    AudioDevices::watch();
}

PulseAudioInput::~PulseAudioInput() {
    removeTap();
}

bool PulseAudioInput::isAuthorized() const {
    return true;
}

AudioInputFormat PulseAudioInput::inputFormat() {
    const std::optional<AudioDevices::Source> microphone = AudioDevices::microphone();
    if (!microphone)
        return {};
    return {microphone->sampleRate, microphone->channelCount};
}

void PulseAudioInput::installTap(std::int64_t bufferFrames, AudioInputFormat format, TapHandler handler) {
    removeTap();
    MicrophoneStream::Setup setup;
    if (const std::optional<AudioDevices::Source> microphone = AudioDevices::microphone())
        setup.source = microphone->name;
    setup.format.format = PA_SAMPLE_FLOAT32NE;
    setup.format.rate = static_cast<uint32_t>(std::max(0.0, format.sampleRate));
    setup.format.channels = static_cast<uint8_t>(std::clamp<std::int64_t>(format.channelCount, 0, PA_CHANNELS_MAX));
    setup.bufferFrames = std::max<std::int64_t>(1, bufferFrames);
    m_impl->setup = setup;
    std::lock_guard lock(m_impl->shared->mutex);
    m_impl->shared->tap = std::move(handler);
}

void PulseAudioInput::removeTap() {
    stop();
    std::lock_guard lock(m_impl->shared->mutex);
    m_impl->shared->tap = {};
}

void PulseAudioInput::prepare() {}

// A loop that ended by itself records nothing any more: the next start gets a fresh one, with the
// handlers and the tap of the old.
void PulseAudioInput::renewIfEnded() {
    if (m_impl->loop.isRunning())
        return;
    auto fresh = std::make_shared<Impl>();
    fresh->setup = m_impl->setup;
    {
        std::scoped_lock lock(m_impl->shared->mutex, fresh->shared->mutex);
        fresh->shared->tap = std::move(m_impl->shared->tap);
        fresh->shared->events = std::move(m_impl->shared->events);
    }
    m_impl = std::move(fresh);
}

bool PulseAudioInput::start() {
    renewIfEnded();
    if (!m_impl->loop.isRunning() || !pa_sample_spec_valid(&m_impl->setup.format))
        return false;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(m_impl->shared->mutex);
        if (!m_impl->shared->tap)
            return false;
        if (m_impl->shared->running)
            return true;
        m_impl->shared->running = true;
        id = ++m_impl->shared->current;
    }
    m_impl->loop.post([slot = m_impl->slot, shared = m_impl->shared, setup = m_impl->setup, id](pa_mainloop_api* api) {
        slot->reset();
        *slot = std::make_unique<MicrophoneStream>(api, setup, shared, id);
        (*slot)->open();
    });
    return true;
}

void PulseAudioInput::stop() {
    {
        std::lock_guard lock(m_impl->shared->mutex);
        if (!m_impl->shared->running)
            return;
        m_impl->shared->running = false;
        ++m_impl->shared->current;
    }
    m_impl->loop.post([slot = m_impl->slot](pa_mainloop_api*) { slot->reset(); });
}

bool PulseAudioInput::isRunning() const {
    std::lock_guard lock(m_impl->shared->mutex);
    return m_impl->shared->running;
}

void PulseAudioInput::setEventHandler(EventHandler handler) {
    std::lock_guard lock(m_impl->shared->mutex);
    m_impl->shared->events = std::move(handler);
}

} // namespace somvale
