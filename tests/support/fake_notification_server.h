#pragma once

#include "support/fake_dbus_object.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>

namespace somvale::test {

// One Notify call as the server received it.
struct ReceivedNotification {
    QString appName;
    quint32 replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    // Action keys and labels, in pairs.
    QStringList actions;
    QVariantMap hints;
    qint32 expireTimeout = 0;
    // The number the server answered with.
    quint32 id = 0;

    // The urgency hint (0 low, 1 normal, 2 critical), or -1 when absent.
    [[nodiscard]] int urgency() const {
        return hints.contains(QStringLiteral("urgency")) ? hints.value(QStringLiteral("urgency")).toInt()
                                                         : -1;
    }
};

// org.freedesktop.Notifications on a (private) bus: answers GetServerInformation, GetCapabilities,
// Notify and CloseNotification, and records every Notify. A replaces_id it knows is answered with the
// same number, a new notification with the next one, as a desktop server does. It keeps which
// notifications are shown (Notify shows one, CloseNotification takes it away) and can play the
// sleeper clicking one (ActionInvoked).
class FakeNotificationServer {
public:
    // Takes its own connection to the bus and owns the service name there.
    explicit FakeNotificationServer(QDBusConnection connection);
    ~FakeNotificationServer();

    [[nodiscard]] bool isRunning() const { return m_running; }
    // Every Notify so far, in order.
    [[nodiscard]] QList<ReceivedNotification> notifications() const;
    // The numbers of the notifications on screen, in the order they were first shown.
    [[nodiscard]] QList<quint32> shown() const;
    // The numbers CloseNotification was called with, in order.
    [[nodiscard]] QList<quint32> closeCalls() const;
    // When set, Notify answers with this D-Bus error name.
    void refuseWith(const QString& errorName);
    // The sleeper activates a notification: ActionInvoked(id, actionKey) goes to every client.
    void invokeAction(quint32 id, const QString& actionKey);

private:
    QDBusConnection m_connection;
    std::unique_ptr<FakeDBusObject> m_object;
    bool m_running = false;
    mutable QMutex m_mutex;
    QList<ReceivedNotification> m_received;
    QList<quint32> m_shown;
    QList<quint32> m_closeCalls;
    QString m_refusal;
    quint32 m_lastId = 0;
};

} // namespace somvale::test
