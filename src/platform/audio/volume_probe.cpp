#include "platform/audio/volume_probe.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <mutex>

namespace somvale {

// Everything below the public surface runs on libpulse's own thread, with its lock held, except the
// constructor, the destructor and the read of the stored value.
struct PulseVolumeProbe::Connection {
    QByteArray server;
    pa_threaded_mainloop* loop = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;

    pa_time_event* ask = nullptr;

    std::mutex mutex;
    std::optional<float> volume;
    SoundOutputState output = SoundOutputState::unknown;
    std::optional<pa_usec_t> waitingSince; // a connection or a question not yet answered

    void store(std::optional<float> value) {
        std::lock_guard lock(mutex);
        volume = value;
    }

    void storeOutput(SoundOutputState state) {
        std::lock_guard lock(mutex);
        output = state;
        waitingSince.reset();
    }

    void startWaiting() {
        std::lock_guard lock(mutex);
        if (!waitingSince)
            waitingSince = pa_rtclock_now();
    }

    void scheduleAsk() {
        if (ask)
            return;
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(askSeconds) * PA_USEC_PER_SEC);
        ask = api->time_new(api, &when, &Connection::askDue, this);
    }

    // Asked again and again, so a server that stops answering shows.
    static void askDue(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* connection = static_cast<Connection*>(self);
        api->time_free(event);
        connection->ask = nullptr;
        if (connection->context && pa_context_get_state(connection->context) == PA_CONTEXT_READY)
            connection->refresh();
        connection->scheduleAsk();
    }

    void connect() {
        context = pa_context_new(api, "Somvale");
        if (!context) {
            scheduleReconnect();
            return;
        }
        pa_context_set_state_callback(context, &Connection::stateChanged, this);
        pa_context_set_subscribe_callback(context, &Connection::changed, this);
        startWaiting();
        // No autospawn: the probe never starts a sound server.
        if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            dropContextAndRetry();
    }

    void dropContext() {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void dropContextAndRetry() {
        store(std::nullopt);
        storeOutput(SoundOutputState::none);
        dropContext();
        scheduleReconnect();
    }

    void scheduleReconnect() {
        if (retry)
            return;
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(reconnectSeconds) * PA_USEC_PER_SEC);
        retry = api->time_new(api, &when, &Connection::retryDue, this);
    }

    static void retryDue(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* self) {
        auto* connection = static_cast<Connection*>(self);
        api->time_free(event);
        connection->retry = nullptr;
        connection->dropContext(); // a failed one, left alone inside its own callback
        connection->connect();
    }

    void refresh() {
        startWaiting();
        if (pa_operation* operation = pa_context_get_server_info(context, &Connection::serverInfo, this))
            pa_operation_unref(operation);
    }

    static void stateChanged(pa_context* context, void* self) {
        auto* connection = static_cast<Connection*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            if (pa_operation* operation = pa_context_subscribe(
                    context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                pa_operation_unref(operation);
            connection->refresh();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Not here: libpulse still uses the context after this callback returns.
            connection->store(std::nullopt);
            connection->storeOutput(SoundOutputState::none);
            connection->scheduleReconnect();
            break;
        default:
            break;
        }
    }

    // An output changed, or the server did (its default output may be another one now).
    static void changed(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER)
            static_cast<Connection*>(self)->refresh();
    }

    static void serverInfo(pa_context* context, const pa_server_info* info, void* self) {
        auto* connection = static_cast<Connection*>(self);
        if (!info || !info->default_sink_name) {
            connection->store(std::nullopt);
            connection->storeOutput(SoundOutputState::none);
            return;
        }
        if (pa_operation* operation = pa_context_get_sink_info_by_name(context, info->default_sink_name,
                                                                       &Connection::sinkInfo, self))
            pa_operation_unref(operation);
    }

    static void sinkInfo(pa_context*, const pa_sink_info* info, int last, void* self) {
        auto* connection = static_cast<Connection*>(self);
        if (last > 0)
            return; // the end of the list, after the one entry
        if (last < 0 || !info) {
            // A default output named but not there: a server without outputs names one anyway.
            connection->store(std::nullopt);
            connection->storeOutput(SoundOutputState::none);
            return;
        }
        connection->store(fraction(info->volume, info->mute != 0));
        connection->storeOutput(SoundOutputState::ready);
    }
};

PulseVolumeProbe::PulseVolumeProbe(QByteArray server)
    : m_connection(std::make_unique<Connection>()) {
    Connection& connection = *m_connection;
    connection.server = std::move(server);
    connection.loop = pa_threaded_mainloop_new();
    if (!connection.loop)
        return;
    connection.api = pa_threaded_mainloop_get_api(connection.loop);
    pa_threaded_mainloop_set_name(connection.loop, "somvale-volume");
    // Connecting only starts the handshake; it never waits for the server.
    pa_threaded_mainloop_lock(connection.loop);
    connection.connect();
    connection.scheduleAsk();
    pa_threaded_mainloop_unlock(connection.loop);
    if (pa_threaded_mainloop_start(connection.loop) < 0) {
        pa_threaded_mainloop_lock(connection.loop);
        connection.dropContext();
        if (connection.retry)
            connection.api->time_free(connection.retry);
        connection.retry = nullptr;
        if (connection.ask)
            connection.api->time_free(connection.ask);
        connection.ask = nullptr;
        pa_threaded_mainloop_unlock(connection.loop);
        pa_threaded_mainloop_free(connection.loop);
        connection.loop = nullptr;
    }
}

PulseVolumeProbe::~PulseVolumeProbe() {
    Connection& connection = *m_connection;
    if (!connection.loop)
        return;
    pa_threaded_mainloop_lock(connection.loop);
    connection.dropContext();
    if (connection.retry)
        connection.api->time_free(connection.retry);
    connection.retry = nullptr;
    if (connection.ask)
        connection.api->time_free(connection.ask);
    connection.ask = nullptr;
    pa_threaded_mainloop_unlock(connection.loop);
    pa_threaded_mainloop_stop(connection.loop);
    pa_threaded_mainloop_free(connection.loop);
}

std::optional<float> PulseVolumeProbe::outputVolume() {
    std::lock_guard lock(m_connection->mutex);
    return m_connection->volume;
}

SoundOutputState PulseVolumeProbe::outputState() {
    std::lock_guard lock(m_connection->mutex);
    if (m_connection->waitingSince &&
        pa_rtclock_now() - *m_connection->waitingSince > pa_usec_t(answerLimit.count()) * PA_USEC_PER_MSEC)
        return SoundOutputState::notAnswering;
    return m_connection->output;
}

std::optional<float> PulseVolumeProbe::fraction(const pa_cvolume& volume, bool muted) {
    if (!pa_cvolume_valid(&volume))
        return std::nullopt;
    if (muted)
        return 0.0f;
    const pa_volume_t loudest = pa_cvolume_max(&volume);
    return std::min(1.0f, static_cast<float>(loudest) / static_cast<float>(PA_VOLUME_NORM));
}

} // namespace somvale
