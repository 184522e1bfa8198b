/*
 * Answers D-Bus calls on one path from handlers the test installs. An incoming message is
 * recorded, matched by interface and member, and answered with the handler's values or an error
 * reply. The mutex covers the handler table and the call list, not the running handler.
 */
#include "fake_dbus_object.h"

#include <QMutexLocker>

namespace somvale::test {

FakeDBusObject::FakeDBusObject(QDBusConnection connection, QString path)
    : m_connection(std::move(connection))
    , m_path(std::move(path)) {
    // Failure is kept in the flag rather than thrown; the destructor then leaves the path alone,
    // which another object may own.
    m_registered = m_connection.registerVirtualObject(m_path, this, QDBusConnection::SingleNode);
}

FakeDBusObject::~FakeDBusObject() {
    if (m_registered)
        m_connection.unregisterObject(m_path);
}

void FakeDBusObject::on(const QString& interface, const QString& method, Handler handler) {
    QMutexLocker lock(&m_mutex);
    // Installing the same interface and method again replaces the earlier handler.
    m_handlers.insert(interface + QLatin1Char('.') + method, std::move(handler));
}

void FakeDBusObject::emitSignal(const QString& interface, const QString& name,
                                const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createSignal(m_path, interface, name);
    message.setArguments(arguments);
    m_connection.send(message);
}

QList<QDBusMessage> FakeDBusObject::calls() const {
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QList<QDBusMessage> FakeDBusObject::calls(const QString& method) const {
    QList<QDBusMessage> matching;
    // Loops over a copy taken under the lock, so no lock is held here.
    for (const QDBusMessage& call : calls())
        if (call.member() == method)
            matching.append(call);
    return matching;
}

QString FakeDBusObject::introspect(const QString&) const {
    return {};
}

bool FakeDBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(message);
        // Copied so it can run unlocked; a handler may then call on() or calls() without
        // deadlocking.
        handler = m_handlers.value(message.interface() + QLatin1Char('.') + message.member());
    }
    QDBusMessage reply;
    if (!handler) {
        reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                         QStringLiteral("No such method: ") + message.member());
    } else {
        try {
            reply = message.createReply(handler(message));
        } catch (const FakeDBusError& error) {
            reply = message.createErrorReply(error.name, error.message);
        }
    }
    connection.send(reply);
    // True even for unknown methods, because their error reply has already been sent.
    return true;
}

} // namespace somvale::test
