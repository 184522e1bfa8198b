#pragma once

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <coroutine>

namespace somvale {

// Awaits a pending D-Bus call and resumes the caller on its own thread through the event queue (the
// watcher reports even an already finished call through an event). Gives the reply or the error
// message; never throws. Await it as a named variable: `DBusReply reply(call); auto m = co_await reply;`
class DBusReply {
public:
    explicit DBusReply(QDBusPendingCall call)
        : m_call(std::move(call)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        if (m_call.isFinished()) {
            // A call on a connection that never connected has no watcher to report it: answer through
            // the event queue all the same.
            m_reply = m_call.reply();
            QTimer::singleShot(0, [caller] { caller.resume(); });
            return;
        }
        auto* watcher = new QDBusPendingCallWatcher(m_call);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this, watcher, caller]() {
            m_reply = watcher->reply();
            watcher->deleteLater();
            caller.resume();
        });
    }
    QDBusMessage await_resume() const { return m_reply; }

private:
    QDBusPendingCall m_call;
    QDBusMessage m_reply;
};

// How long a call to a desktop service may take before it counts as failed. Long enough for a busy
// session, short enough that a hung service never holds up the guard for long.
inline constexpr int desktopCallTimeoutMs = 3000;

// A 'v' argument arrives wrapped; plain values pass through.
inline QVariant dbusUnwrapped(const QVariant& value) {
    if (value.canConvert<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// Calls `onReply` with the reply's first argument when the call succeeds, while `context` lives;
// errors are ignored (the facility is then simply absent).
template <typename Callback> void whenAnswered(QObject* context, QDBusPendingCall call, Callback onReply) {
    auto* watcher = new QDBusPendingCallWatcher(std::move(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, onReply]() {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            onReply(reply.arguments().first());
    });
}

} // namespace somvale
