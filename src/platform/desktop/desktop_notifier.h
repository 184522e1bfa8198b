#pragma once

#include "platform/desktop/notifier.h"

#include <QDBusConnection>
#include <QFuture>
#include <QHash>

namespace somvale {

// Freedesktop notifications (org.freedesktop.Notifications) on the given bus, normally the session
// bus. Each identifier keeps the server's number of its last notification, so a repeat replaces it.
// Permission is the server's presence: a desktop has no per-program prompt. GUI thread only.
class DesktopNotifier final : public Notifier {
public:
    explicit DesktopNotifier(QDBusConnection bus, QString appName = QStringLiteral("Somvale"));

    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<NotificationPermissionAnswer> requestAuthorization() override;
    QCoro::Task<bool> post(LocalNotification notification) override;

    // The freedesktop urgency byte: 1 normal, 2 critical.
    [[nodiscard]] static unsigned char urgencyLevel(NotificationUrgency urgency);

private:
    QCoro::Task<QDBusMessage> serverInformation();

    QDBusConnection m_bus;
    QString m_appName;
    QHash<QString, quint32> m_serverIds;
    // The latest post of each identifier, finished or not.
    QHash<QString, QFuture<void>> m_lastPosts;
};

} // namespace somvale
