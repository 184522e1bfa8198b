#pragma once

#include "platform/desktop/notifier.h"

#include <QDBusConnection>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>

#include <memory>
#include <optional>

namespace somvale {

// Freedesktop notifications (org.freedesktop.Notifications) on the given bus, normally the session
// bus. Each identifier keeps the server's number of its last notification, so a repeat replaces it
// (Notify's replaces_id) and a withdrawal closes it (CloseNotification). Every notification carries
// the "default" action; the server's ActionInvoked for it on one of ours emits openRequested, which
// the program answers by raising its window, as tapping a notification opens an app on a phone.
// Permission is the server's presence: a desktop has no per-program prompt. Every notification names
// the program's desktop entry and its installed icon, so that notification centres show and group
// them as the program's. GUI thread only.
class DesktopNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    // The desktop entry's id ("desktop-entry" hint) and the name of the icon installed with it.
    static inline const QString desktopEntry = QStringLiteral("org.somvale.Somvale");

    explicit DesktopNotifier(QDBusConnection bus, QString appName = QStringLiteral("Somvale"),
                             QObject* parent = nullptr);

    QCoro::Task<NotificationAuthorization> authorizationStatus() override;
    QCoro::Task<NotificationPermissionAnswer> requestAuthorization() override;
    QCoro::Task<bool> post(LocalNotification notification) override;
    QCoro::Task<> withdraw(QString identifier) override;
    void setServerAppeared(std::function<void()> appeared) override;

    // A post or a withdrawal is still waiting for the server.
    [[nodiscard]] bool calling() const;

    // The freedesktop urgency byte: 1 normal, 2 critical.
    [[nodiscard]] static unsigned char urgencyLevel(NotificationUrgency urgency);
    // The Notify call's expire_timeout: 0 never expires, -1 the server's default.
    [[nodiscard]] static qint32 expireTimeout(NotificationUrgency urgency);

Q_SIGNALS:
    // The sleeper opened one of our notifications.
    void openRequested();
    // A notification server took the bus name: one that came late, or again after it ended.
    void serverAppeared();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);

private:
    QCoro::Task<QDBusMessage> serverInformation();
    // Makes `done` the identifier's latest call and gives the earlier one, which this call waits for.
    QFuture<void> takeTurn(const QString& identifier, const std::shared_ptr<QPromise<void>>& done);

    QDBusConnection m_bus;
    QString m_appName;
    QHash<QString, quint32> m_serverIds;
    // The latest post or withdrawal of each identifier, finished or not.
    QHash<QString, QFuture<void>> m_lastPosts;
    std::function<void()> m_appeared;
};

} // namespace somvale
