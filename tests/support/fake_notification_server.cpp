/*
 * Plays a desktop notification service on D-Bus and keeps a log of what clients asked for. Notify
 * turns its arguments into a ReceivedNotification, picks its number and adds it to the log and the
 * shown list; CloseNotification removes the number from that list again. The test reads copies of
 * these lists, taken under the same mutex the handlers hold while changing them.
 */
#include "fake_notification_server.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QMutexLocker>

namespace somvale::test {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// A map received over the bus arrives as a still-marshalled QDBusArgument, which toMap() would
// turn into an empty map; a plain map takes the second path.
QVariantMap hintsFrom(const QVariant& argument) {
    if (argument.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(argument.value<QDBusArgument>());
    return argument.toMap();
}

} // namespace

FakeNotificationServer::FakeNotificationServer(QDBusConnection connection)
    : m_connection(std::move(connection))
    , m_object(
          std::make_unique<FakeDBusObject>(m_connection, QStringLiteral("/org/freedesktop/Notifications"))) {
    m_object->on(interfaceName, QStringLiteral("GetServerInformation"), [](const QDBusMessage&) {
        return QList<QVariant>{QStringLiteral("Fake notifications"), QStringLiteral("somvale tests"),
                               QStringLiteral("1.0"), QStringLiteral("1.2")};
    });
    m_object->on(interfaceName, QStringLiteral("GetCapabilities"), [](const QDBusMessage&) {
        return QList<QVariant>{QStringList{QStringLiteral("body"), QStringLiteral("sound")}};
    });
    m_object->on(interfaceName, QStringLiteral("CloseNotification"), [this](const QDBusMessage& call) {
        const quint32 id = call.arguments().value(0).toUInt();
        QMutexLocker lock(&m_mutex);
        // Logged even if the number was not on screen; removeAll() then changes nothing.
        m_closeCalls.append(id);
        m_shown.removeAll(id);
        return QList<QVariant>{};
    });
    m_object->on(interfaceName, QStringLiteral("Notify"), [this](const QDBusMessage& call) {
        const QList<QVariant> args = call.arguments();
        // Checked before the at() calls below, which require indexes 0 to 7 to exist.
        if (args.size() != 8)
            throw FakeDBusError{QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                QStringLiteral("Notify takes 8 arguments")};
        QMutexLocker lock(&m_mutex);
        // A refused call leaves no record and uses up no number. Setting an empty error name ends
        // the refusal.
        if (!m_refusal.isEmpty())
            throw FakeDBusError{m_refusal, QStringLiteral("refused by the test")};
        ReceivedNotification received;
        received.appName = args.at(0).toString();
        received.replacesId = args.at(1).toUInt();
        received.appIcon = args.at(2).toString();
        received.summary = args.at(3).toString();
        received.body = args.at(4).toString();
        received.actions = args.at(5).toStringList();
        received.hints = hintsFrom(args.at(6));
        received.expireTimeout = args.at(7).toInt();
        // With m_lastId at 2, replacesId 2 is answered with 2, while 0 or an unissued 9 gets 3.
        // Counting starts at 1, which leaves 0 free to mean "replaces nothing".
        received.id =
            received.replacesId != 0 && received.replacesId <= m_lastId ? received.replacesId : ++m_lastId;
        m_received.append(received);
        // A replaced notification keeps its place; one that was closed and is then replaced goes
        // to the end.
        if (!m_shown.contains(received.id))
            m_shown.append(received.id);
        return QList<QVariant>{received.id};
    });
    m_running = m_object->isRegistered() && m_connection.registerService(serviceName);
}

FakeNotificationServer::~FakeNotificationServer() {
    if (m_running)
        m_connection.unregisterService(serviceName);
}

QList<ReceivedNotification> FakeNotificationServer::notifications() const {
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QList<quint32> FakeNotificationServer::shown() const {
    QMutexLocker lock(&m_mutex);
    return m_shown;
}

QList<quint32> FakeNotificationServer::closeCalls() const {
    QMutexLocker lock(&m_mutex);
    return m_closeCalls;
}

void FakeNotificationServer::invokeAction(quint32 id, const QString& actionKey) {
    // Neither the number nor the key is checked, so a test can also send an action for a
    // notification that is closed or was not posted.
    m_object->emitSignal(interfaceName, QStringLiteral("ActionInvoked"), {id, actionKey});
}

void FakeNotificationServer::refuseWith(const QString& errorName) {
    QMutexLocker lock(&m_mutex);
    m_refusal = errorName;
}

} // namespace somvale::test
