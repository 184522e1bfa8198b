#include "platform/audio/pulse_audio_input.h"

#include "platform/audio/audio_devices.h"
#include "platform/audio/pulse_connection.h"
#include "platform/audio/pulse_loop.h"

#include <pulse/introspect.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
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
    std::optional<AudioInputSource> recordingFrom; // the current stream's microphone, once it records

    // Under the lock: removeTap() waits for a buffer being handed over, and none comes after it.
    void deliver(std::uint64_t stream, const AudioInputBuffer& buffer) {
        std::lock_guard lock(mutex);
        if (stream == current && tap)
            tap(buffer);
    }

    // Under the lock too, so that once the handler is replaced the old one is never called again.
    void report(std::uint64_t stream, const AudioInputNotice& notice) {
        std::lock_guard lock(mutex);
        if (stream != current || !running)
            return;
        if (notice.event == AudioInputEvent::lost) {
            running = false;
            recordingFrom.reset();
        }
        if (notice.event == AudioInputEvent::recording)
            recordingFrom = notice.source;
        if (events)
            events(notice);
    }

    void lose(std::uint64_t stream, const QString& reason) {
        AudioInputNotice notice;
        notice.event = AudioInputEvent::lost;
        notice.reason = reason;
        report(stream, notice);
    }

    // The server's choice of microphone changed: told while the current stream records from another.
    void microphoneChanged(const std::optional<AudioDevices::Source>& microphone) {
        std::lock_guard lock(mutex);
        if (!running || !recordingFrom || !microphone || microphone->name == recordingFrom->name || !events)
            return;
        events(AudioInputNotice{AudioInputEvent::microphoneChanged, {}, {microphone->name, microphone->description}});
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
        m_shared->lose(m_id, reason);
    }

    void releaseStream() {
        stopWatching();
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_pending.clear();
    }

    void openStream(pa_context* context) {
        // The source's mute and its going are followed on this connection.
        followServerEvents(context, PA_SUBSCRIPTION_MASK_SOURCE, &MicrophoneStream::sourceChanged, this);
        m_stream = pa_stream_new(context, "Snore listening", &m_setup.format, nullptr);
        if (!m_stream) {
            m_connection.fail(m_connection.reason());
            return;
        }
        pa_stream_set_state_callback(m_stream, &MicrophoneStream::streamChanged, this);
        pa_stream_set_read_callback(m_stream, &MicrophoneStream::readable, this);
        pa_stream_set_moved_callback(m_stream, &MicrophoneStream::moved, this);
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes); // every field at the server's default...
        attributes.fragsize = static_cast<uint32_t>(m_setup.bufferFrames * pa_frame_size(&m_setup.format));
        // ...but the fragment: one tap buffer's worth per read.
        m_connection.expect(QStringLiteral("the microphone's recording did not start within %1 s")
                                .arg(PulseConnection::answerLimit.count() / 1000));
        // Never moved by the server: a microphone that goes ends the recording instead of handing it
        // to another source, which may be an output's monitor.
        if (pa_stream_connect_record(m_stream, m_setup.source.constData(), &attributes, PA_STREAM_DONT_MOVE) < 0)
            m_connection.fail(m_connection.reason());
    }

    // The stream's source is asked about once the stream is ready, and after each of its changes: it
    // must be the microphone it was opened on, and its mute is told.
    void askAboutSource() {
        pa_context* context = m_connection.context();
        if (!m_stream || !context)
            return;
        m_sourceIndex = pa_stream_get_device_index(m_stream);
        if (pa_operation* operation =
                pa_context_get_source_info_by_index(context, m_sourceIndex, &MicrophoneStream::sourceInfo, this))
            pa_operation_unref(operation);
        else
            m_connection.fail(m_connection.reason());
    }

    static void sourceInfo(pa_context*, const pa_source_info* info, int last, void* self) {
        auto* recording = static_cast<MicrophoneStream*>(self);
        if (last < 0) {
            recording->m_connection.fail(recording->m_connection.reason());
            return;
        }
        if (info)
            recording->sourceIs(*info);
    }

    void sourceIs(const pa_source_info& info) {
        const QByteArray name(info.name ? info.name : "");
        if (!m_recording) {
            if (info.monitor_of_sink != PA_INVALID_INDEX || name != m_setup.source) {
                m_connection.fail(QStringLiteral("the recording went to %1, not to the microphone %2")
                                      .arg(QString::fromUtf8(name), QString::fromUtf8(m_setup.source)));
                return;
            }
            m_recording = true;
            m_source = {name, QString::fromUtf8(info.description ? info.description : info.name)};
            m_connection.satisfied();
            m_shared->report(m_id, {AudioInputEvent::recording, {}, m_source});
        }
        if (bool(info.mute) != m_muted) {
            m_muted = bool(info.mute);
            m_shared->report(m_id, {m_muted ? AudioInputEvent::muted : AudioInputEvent::unmuted, {}, m_source});
        }
    }

    static void sourceChanged(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* self) {
        auto* recording = static_cast<MicrophoneStream*>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE || !recording->m_recording ||
            index != recording->m_sourceIndex)
            return;
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
            recording->m_connection.fail(QStringLiteral("the microphone %1 went away").arg(recording->m_source.description));
        else
            recording->askAboutSource();
    }

    // The server moved the stream anyway (a user can): it no longer records the microphone it was
    // opened on.
    static void moved(pa_stream* stream, void* self) {
        auto* recording = static_cast<MicrophoneStream*>(self);
        const char* to = pa_stream_get_device_name(stream);
        recording->m_connection.fail(QStringLiteral("the recording was moved off the microphone %1 to %2")
                                         .arg(QString::fromUtf8(recording->m_setup.source),
                                              QString::fromUtf8(to ? to : "")));
    }

    static void streamChanged(pa_stream* stream, void* self) {
        auto* recording = static_cast<MicrophoneStream*>(self);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            // It records once its source is known to be the microphone (within the answer limit).
            recording->m_heard = true;
            recording->watch();
            recording->askAboutSource();
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // Given up on the loop's next turn: libpulse still uses the stream after this returns.
            recording->m_connection.fail(recording->m_recording
                                             ? QStringLiteral("the microphone %1 stopped recording (%2)")
                                                   .arg(recording->m_source.description, recording->m_connection.reason())
                                             : recording->m_connection.reason());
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
    bool m_recording = false; // the source is known to be the microphone, and `recording` was told
    bool m_muted = false;     // as last told
    uint32_t m_sourceIndex = PA_INVALID_INDEX;
    AudioInputSource m_source;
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
                       shared->lose(current, QStringLiteral("the microphone's sound thread ended"));
                   }};
    std::uint64_t follower = AudioDevices::followMicrophone(
        [shared = shared] { shared->microphoneChanged(AudioDevices::microphone()); });

    ~Impl() {
        AudioDevices::unfollowMicrophone(follower);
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
    // Without a microphone's name the server would choose, and it may choose an output's monitor.
    if (!m_impl->loop.isRunning() || !pa_sample_spec_valid(&m_impl->setup.format) || m_impl->setup.source.isEmpty())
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
    const bool posted =
        m_impl->loop.post([slot = m_impl->slot, shared = m_impl->shared, setup = m_impl->setup, id](pa_mainloop_api* api) {
            slot->reset();
            *slot = std::make_unique<MicrophoneStream>(api, setup, shared, id);
            (*slot)->open();
        });
    // A loop that ended since renewIfEnded() drops the job: nothing would ever record or report. One
    // that ends after taking it reports the loss itself.
    if (posted)
        return true;
    std::lock_guard lock(m_impl->shared->mutex);
    if (m_impl->shared->current == id)
        m_impl->shared->running = false;
    return false;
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
