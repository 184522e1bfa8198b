#pragma once

#include <QByteArray>
#include <QString>

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>

#include <chrono>
#include <functional>

namespace somvale {

// One client's connection to the sound server (PulseAudio, or PipeWire's Pulse server), made and used
// on a PulseLoop's thread only. Every connect is a fresh context: one that failed is never used again,
// and while the connection is wanted a lost one is made again after one retry interval. The handshake
// and every question the client marks with expect() have one answer limit; past it the client is told
// that the server does not answer, and the connection is kept: a hung server answers once it runs
// again, and every fresh connection would take one of the few places in its queue of waiting clients
// (a stopped PulseAudio refuses the sixth). It never starts a sound server.
class PulseConnection {
public:
    static constexpr std::chrono::milliseconds answerLimit{4000};
    static constexpr std::chrono::milliseconds retryInterval{2000};

    enum class Loss {
        failed,     // refused, broken or ended by the server; or something on it failed
        unanswered, // libpulse gave up waiting for the server (its own limit, 30 s): the server hangs
        finished,   // the client said it is done (finish())
    };

    struct Handlers {
        // The context is ready: the client asks its questions or makes its streams.
        std::function<void(pa_context*)> ready;
        // The connection is being dropped: the client lets go of what it made on it. Never inside a
        // libpulse callback.
        std::function<void(Loss, const QString& reason)> lost;
        // The handshake or a question outlived the answer limit (the reason given to expect()).
        std::function<void(const QString& reason)> unanswered;
    };

    // `server` names the server in libpulse's address form; empty means the usual default.
    PulseConnection(pa_mainloop_api* api, QByteArray server, Handlers handlers);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects afresh now, and again after every loss, until close() or finish().
    void open();
    // Drops the connection at once and stops retrying; the lost handler does not run. Never inside a
    // libpulse callback of this connection.
    void close();
    // Inside a callback too: the client is done; the connection goes on the loop's next turn, with
    // no retry.
    void finish();
    // Inside a callback too: something on the connection failed; it is dropped on the loop's next
    // turn and, while wanted, made again.
    void fail(const QString& reason);

    // Until satisfied(), the answer limit runs; past it the client is told, with `reason`.
    void expect(const QString& reason);
    void satisfied();

    [[nodiscard]] pa_context* context() const { return m_context; }
    // libpulse's words for the context's last error.
    [[nodiscard]] QString reason() const;

private:
    void connect();
    void drop();
    void lose(Loss loss, const QString& reason);
    void cancel(pa_time_event*& event);
    pa_time_event* after(std::chrono::milliseconds delay, pa_time_event_cb_t callback);

    static void stateChanged(pa_context* context, void* self);
    static void deadlinePassed(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self);
    static void dropDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self);
    static void retryDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self);

    pa_mainloop_api* m_api;
    QByteArray m_server;
    Handlers m_handlers;

    bool m_wanted = false;
    pa_context* m_context = nullptr;
    pa_time_event* m_deadline = nullptr;
    pa_time_event* m_drop = nullptr;
    pa_time_event* m_retry = nullptr;
    QString m_expected; // what a passed deadline means
    Loss m_pendingLoss = Loss::failed;
    QString m_pendingReason;
};

// Has `callback` told of the server's changes to the objects in `mask` (and to the server itself, whose
// default devices may change), for as long as `context` lives.
void followServerEvents(pa_context* context, pa_subscription_mask_t mask, pa_context_subscribe_cb_t callback,
                        void* userdata);

} // namespace somvale
