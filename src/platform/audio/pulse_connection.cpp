/*
 * Keeps one libpulse context going with one-shot timers on the loop's thread. connect() makes the
 * context and starts the deadline; stateChanged() then either stops it and hands the context to
 * the client, or calls lose(). A loss waits in the zero-delay m_drop timer until dropDue() runs
 * the lost handler, destroys the context and, while m_wanted holds, sets m_retry, which leads back
 * to connect().
 */
#include "platform/audio/pulse_connection.h"

#include <pulse/error.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>

namespace somvale {

PulseConnection::PulseConnection(pa_mainloop_api* api, QByteArray server, Handlers handlers)
    : m_api(api)
    , m_server(std::move(server))
    , m_handlers(std::move(handlers)) {}

PulseConnection::~PulseConnection() {
    close();
}

void PulseConnection::open() {
    // Set before connecting, so that an attempt failing at once is retried too; a retry left over
    // would replace the fresh context.
    m_wanted = true;
    cancel(m_retry);
    connect();
}

void PulseConnection::close() {
    m_wanted = false;
    cancel(m_retry);
    drop();
}

void PulseConnection::finish() {
    m_wanted = false;
    lose(Loss::finished, {});
}

void PulseConnection::fail(const QString& reason) {
    lose(Loss::failed, reason);
}

void PulseConnection::expect(const QString& reason) {
    // A running deadline is not extended: a question marked 3 s into the 4 s has 1 s left, but the
    // newest reason is reported.
    m_expected = reason;
    if (!m_deadline)
        m_deadline = after(answerLimit, &PulseConnection::deadlinePassed);
}

void PulseConnection::satisfied() {
    cancel(m_deadline);
}

QString PulseConnection::reason() const {
    return QString::fromUtf8(pa_strerror(m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN));
}

void PulseConnection::connect() {
    drop();
    m_context = pa_context_new(m_api, "Somvale");
    if (!m_context) {
        lose(Loss::failed, QStringLiteral("the sound server's client could not be made"));
        return;
    }
    pa_context_set_state_callback(m_context, &PulseConnection::stateChanged, this);
    expect(QStringLiteral("the sound server did not answer within %1 s").arg(answerLimit.count() / 1000));
    // No autospawn: this program never starts a sound server.
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        lose(Loss::failed, reason());
}

void PulseConnection::drop() {
    cancel(m_deadline);
    // Forgets a loss still waiting for its turn, so its lost handler does not run.
    cancel(m_drop);
    if (!m_context)
        return;
    // Disconnecting ends in the terminated state; with the callback still set, that would count as
    // a new loss.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

// libpulse still uses the context after the callback that reported the loss returns: it is let go on
// the loop's next turn.
void PulseConnection::lose(Loss loss, const QString& reason) {
    // The first loss keeps its kind and reason; later ones before dropDue() add nothing.
    if (m_drop)
        return;
    cancel(m_deadline);
    m_pendingLoss = loss;
    m_pendingReason = reason;
    m_drop = after(std::chrono::milliseconds(0), &PulseConnection::dropDue);
}

void PulseConnection::cancel(pa_time_event*& event) {
    if (event)
        m_api->time_free(event);
    event = nullptr;
}

pa_time_event* PulseConnection::after(std::chrono::milliseconds delay, pa_time_event_cb_t callback) {
    timeval when{};
    pa_gettimeofday(&when);
    // Time events take an absolute time: the retry's 2000 ms become 2,000,000 µs added to now.
    pa_timeval_add(&when, pa_usec_t(delay.count()) * PA_USEC_PER_MSEC);
    return m_api->time_new(m_api, &when, callback, this);
}

void PulseConnection::stateChanged(pa_context* context, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        connection->satisfied();
        if (connection->m_handlers.ready)
            connection->m_handlers.ready(context);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        connection->lose(pa_context_errno(context) == PA_ERR_TIMEOUT ? Loss::unanswered : Loss::failed,
                         connection->reason());
        break;
    default:
        break;
    }
}

void PulseConnection::deadlinePassed(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    // Freed and cleared before the handler runs, so an expect() made there starts a new deadline.
    connection->m_api->time_free(event);
    connection->m_deadline = nullptr;
    if (connection->m_handlers.unanswered)
        connection->m_handlers.unanswered(connection->m_expected);
}

void PulseConnection::dropDue(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    connection->m_api->time_free(event);
    connection->m_drop = nullptr;
    // Copied because the handler may call fail(), which overwrites the pending values; drop() then
    // cancels the timer that call set.
    const Loss loss = connection->m_pendingLoss;
    const QString reason = connection->m_pendingReason;
    // The client lets go of its streams before their context goes.
    if (connection->m_handlers.lost)
        connection->m_handlers.lost(loss, reason);
    connection->drop();
    // Read after the handler, so a close() or finish() made there prevents the retry.
    if (connection->m_wanted && !connection->m_retry)
        connection->m_retry = connection->after(retryInterval, &PulseConnection::retryDue);
}

void PulseConnection::retryDue(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self) {
    auto* connection = static_cast<PulseConnection*>(self);
    connection->m_api->time_free(event);
    connection->m_retry = nullptr;
    connection->connect();
}

void followServerEvents(pa_context* context, pa_subscription_mask_t mask, pa_context_subscribe_cb_t callback,
                        void* userdata) {
    // Set before subscribing, so no event arrives without a receiver. Releasing the operation
    // below does not cancel the request.
    pa_context_set_subscribe_callback(context, callback, userdata);
    if (pa_operation* operation =
            pa_context_subscribe(context, pa_subscription_mask_t(mask | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr))
        pa_operation_unref(operation);
}

} // namespace somvale
