#include "platform/audio/volume_probe.h"

#include "platform/audio/pulse_connection.h"
#include "platform/audio/pulse_loop.h"
#include "platform/audio/pulse_sink_reading.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

#include <mutex>

namespace somvale {

namespace {

// What the probe last learnt: written on its thread, read from any.
struct Reading {
    std::mutex mutex;
    std::optional<float> volume;
    SoundOutputState output = SoundOutputState::unknown;

    void store(std::optional<float> newVolume, SoundOutputState newOutput) {
        std::lock_guard lock(mutex);
        volume = newVolume;
        output = newOutput;
    }
};

// The probe's client of the sound server, on the probe's thread only.
class VolumeClient {
public:
    VolumeClient(pa_mainloop_api* api, QByteArray server, std::shared_ptr<Reading> reading)
        : m_api(api)
        , m_reading(std::move(reading))
        , m_connection(api, std::move(server),
                       {[this](pa_context* context) { ready(context); },
                        [this](PulseConnection::Loss loss, const QString&) {
                            // libpulse's own limit passed: the server is there but hangs.
                            m_reading->store(std::nullopt, loss == PulseConnection::Loss::unanswered
                                                               ? SoundOutputState::notAnswering
                                                               : SoundOutputState::none);
                        },
                        [this](const QString&) { m_reading->store(std::nullopt, SoundOutputState::notAnswering); }}) {}
    ~VolumeClient() {
        if (m_ask)
            m_api->time_free(m_ask);
    }
    VolumeClient(const VolumeClient&) = delete;
    VolumeClient& operator=(const VolumeClient&) = delete;

    void start() {
        m_connection.open();
        scheduleAsk();
    }

private:
    void ready(pa_context* context) {
        followServerEvents(context, PA_SUBSCRIPTION_MASK_SINK, &VolumeClient::changed, this);
        refresh();
    }

    void refresh() {
        pa_context* context = m_connection.context();
        if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        m_connection.expect(QStringLiteral("the sound server did not answer a question about its outputs"));
        if (pa_operation* operation = pa_context_get_server_info(context, &VolumeClient::serverInfo, this))
            pa_operation_unref(operation);
    }

    void answer(std::optional<float> volume, SoundOutputState output) {
        m_connection.satisfied();
        m_reading->store(volume, output);
    }

    // A question that failed because libpulse stopped waiting for it says the server hangs, not that
    // it has no output.
    void noOutput(pa_context* context) {
        if (pa_context_errno(context) == PA_ERR_TIMEOUT)
            m_reading->store(std::nullopt, SoundOutputState::notAnswering);
        else
            answer(std::nullopt, SoundOutputState::none);
    }

    void scheduleAsk() {
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(PulseVolumeProbe::askSeconds) * PA_USEC_PER_SEC);
        m_ask = m_api->time_new(m_api, &when, &VolumeClient::askDue, this);
    }

    // Asked again and again, so a server that stops answering shows.
    static void askDue(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* client = static_cast<VolumeClient*>(self);
        api->time_free(event);
        client->m_ask = nullptr;
        client->refresh();
        client->scheduleAsk();
    }

    // An output changed, or the server did (its default output may be another one now).
    static void changed(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER)
            static_cast<VolumeClient*>(self)->refresh();
    }

    static void serverInfo(pa_context* context, const pa_server_info* info, void* self) {
        auto* client = static_cast<VolumeClient*>(self);
        if (!info) {
            client->noOutput(context);
            return;
        }
        if (!info->default_sink_name) {
            client->answer(std::nullopt, SoundOutputState::none);
            return;
        }
        if (pa_operation* operation = pa_context_get_sink_info_by_name(context, info->default_sink_name,
                                                                       &VolumeClient::sinkInfo, self))
            pa_operation_unref(operation);
    }

    static void sinkInfo(pa_context* context, const pa_sink_info* info, int last, void* self) {
        auto* client = static_cast<VolumeClient*>(self);
        if (last > 0)
            return; // the end of the list, after the one entry
        if (last < 0) {
            // A default output named but not there: a server without outputs names one anyway.
            client->noOutput(context);
            return;
        }
        if (!info) {
            client->answer(std::nullopt, SoundOutputState::none);
            return;
        }
        client->answer(PulseSinkReading::volumeFraction(info->volume, info->mute != 0),
                       PulseSinkReading::state(*info));
    }

    pa_mainloop_api* m_api;
    std::shared_ptr<Reading> m_reading;
    pa_time_event* m_ask = nullptr;
    PulseConnection m_connection; // last: it goes first, while its handlers still have their object
};

using ClientSlot = std::shared_ptr<std::unique_ptr<VolumeClient>>;

} // namespace

struct PulseVolumeProbe::Impl {
    std::shared_ptr<Reading> reading = std::make_shared<Reading>();
    ClientSlot client = std::make_shared<std::unique_ptr<VolumeClient>>(); // the loop's thread only
    PulseLoop loop{"somvale-volume", [client = client, reading = reading] {
                       client->reset();
                       reading->store(std::nullopt, SoundOutputState::unknown);
                   }};

    ~Impl() {
        // The client lets go of the server on its own thread, before it ends.
        loop.post([client = client](pa_mainloop_api*) { client->reset(); });
    }
};

PulseVolumeProbe::PulseVolumeProbe(QByteArray server)
    : m_impl(std::make_shared<Impl>()) {
    // Connecting only starts the handshake; it never waits for the server.
    m_impl->loop.post([client = m_impl->client, reading = m_impl->reading,
                       server = std::move(server)](pa_mainloop_api* api) mutable {
        *client = std::make_unique<VolumeClient>(api, std::move(server), reading);
        (*client)->start();
    });
}

PulseVolumeProbe::~PulseVolumeProbe() = default;

std::optional<float> PulseVolumeProbe::outputVolume() {
    std::lock_guard lock(m_impl->reading->mutex);
    return m_impl->reading->volume;
}

SoundOutputState PulseVolumeProbe::outputState() {
    std::lock_guard lock(m_impl->reading->mutex);
    return m_impl->reading->output;
}

} // namespace somvale
