#include "platform/desktop/logind_inhibit_lock.h"

#include "platform/desktop/dbus_reply.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace somvale {

namespace {

// The bus's own errors for a call that reached no logind.
bool reachedNobody(const QString& errorName) {
    static const QStringList names{
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
    };
    return names.contains(errorName);
}

} // namespace

LogindInhibitLock::LogindInhibitLock(QDBusConnection bus, Kind kind, FailureHandler onFailure, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_kind(std::move(kind))
    , m_onFailure(std::move(onFailure)) {}

LogindInhibitLock::~LogindInhibitLock() {
    // A request still on its way is dropped with its watcher; the descriptor of its answer is closed
    // with the message.
    closeDescriptor();
}

void LogindInhibitLock::take() {
    m_wanted = true;
    if (isHeld() || m_pending)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << m_kind.what << QStringLiteral("Somvale") << m_kind.why << m_kind.mode;
    const QDBusPendingCall answer = m_bus.asyncCall(call, desktopCallTimeoutMs);
    // A bus that never connected answers at once, and no watcher would report it.
    if (answer.isFinished()) {
        takeReply(answer.reply());
        return;
    }
    m_pending = new QDBusPendingCallWatcher(answer, this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, [this]() {
        QDBusPendingCallWatcher* watcher = m_pending;
        m_pending = nullptr;
        watcher->deleteLater();
        takeReply(watcher->reply());
    });
}

void LogindInhibitLock::release() {
    m_wanted = false;
    closeDescriptor();
}

void LogindInhibitLock::takeReply(const QDBusMessage& reply) {
    const QDBusUnixFileDescriptor descriptor =
        reply.arguments().isEmpty() ? QDBusUnixFileDescriptor()
                                    : qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    if (reply.type() != QDBusMessage::ReplyMessage || !descriptor.isValid()) {
        if (m_wanted && m_onFailure) {
            const bool error = reply.type() == QDBusMessage::ErrorMessage;
            m_onFailure({error ? reply.errorName() + QStringLiteral(": ") + reply.errorMessage()
                               : QStringLiteral("no file descriptor in logind's answer"),
                         error && reachedNobody(reply.errorName())});
        }
        return;
    }
    if (!m_wanted)
        return;
    // A duplicate of our own, so that the lock goes exactly when release() closes it; the message's
    // copy closes with the message.
    m_fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0 && m_onFailure)
        m_onFailure({QStringLiteral("cannot keep logind's file descriptor"), false});
}

void LogindInhibitLock::closeDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace somvale
