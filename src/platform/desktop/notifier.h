#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace somvale {

// Whether the program may show notifications. Provisional counts as allowed.
enum class NotificationAuthorization { notDetermined, denied, authorized, provisional };

enum class NotificationUrgency { normal, critical };

// One notification. A later post with the same identifier replaces the earlier one.
struct LocalNotification {
    QString identifier;
    QString title;
    QString body;
    // The mask-off alarm, the guard's failure and the night's warnings are posted as critical: they
    // stay until read or withdrawn.
    NotificationUrgency urgency = NotificationUrgency::normal;
};

// The answer to a permission request: allowed, or an error with the platform's own description.
struct NotificationPermissionAnswer {
    bool allowed = false;
    std::optional<QString> error;
};

// The controller may rely on: every call resumes its caller on the caller's thread through the event
// queue, never throws, and a post finishes (true accepted, false refused or no server) without blocking.
class Notifier {
public:
    virtual ~Notifier() = default;

    [[nodiscard]] virtual QCoro::Task<NotificationAuthorization> authorizationStatus() = 0;
    // Asks for alert and sound.
    [[nodiscard]] virtual QCoro::Task<NotificationPermissionAnswer> requestAuthorization() = 0;
    // Delivered at once, with the default sound. Opening it (a click, or the server's default action)
    // brings the program's window forward.
    virtual QCoro::Task<bool> post(LocalNotification notification) = 0;
    // Takes the notification of this identifier away: after any post of it still on its way, and
    // before any later one. Nothing happens when none is shown.
    virtual QCoro::Task<> withdraw(QString identifier) = 0;
    // `appeared` runs on the caller's thread, through the event queue, each time a notification server
    // comes onto the bus (one that starts late, or again after it ended); one callback, the latest set.
    virtual void setServerAppeared(std::function<void()> appeared) = 0;
};

} // namespace somvale
