#include "platform/desktop/desktop_notifier.h"

#include "platform/desktop/dbus_reply.h"
#include "platform/tasks/resume_on_caller.h"

#include <QDBusMessage>
#include <QLoggingCategory>
#include <QPromise>
#include <QVariantMap>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(logNotifier, "somvale.notifier")

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage methodCall(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

// Marks a post as finished on every way out of it.
struct PostFinished {
    std::shared_ptr<QPromise<void>> promise;
    ~PostFinished() { promise->finish(); }
};

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString appName)
    : m_bus(std::move(bus))
    , m_appName(std::move(appName)) {}

unsigned char DesktopNotifier::urgencyLevel(NotificationUrgency urgency) {
    return urgency == NotificationUrgency::critical ? 2 : 1;
}

QCoro::Task<QDBusMessage> DesktopNotifier::serverInformation() {
    DBusReply reply(
        m_bus.asyncCall(methodCall(QStringLiteral("GetServerInformation")), desktopCallTimeoutMs));
    QDBusMessage message = co_await reply;
    co_return message;
}

QCoro::Task<NotificationAuthorization> DesktopNotifier::authorizationStatus() {
    auto asking = serverInformation();
    const QDBusMessage reply = co_await asking;
    co_return reply.type() == QDBusMessage::ReplyMessage ? NotificationAuthorization::authorized
                                                         : NotificationAuthorization::denied;
}

QCoro::Task<NotificationPermissionAnswer> DesktopNotifier::requestAuthorization() {
    auto asking = serverInformation();
    const QDBusMessage reply = co_await asking;
    NotificationPermissionAnswer answer;
    if (reply.type() == QDBusMessage::ReplyMessage)
        answer.allowed = true;
    else
        answer.error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    co_return answer;
}

QCoro::Task<bool> DesktopNotifier::post(LocalNotification notification) {
    // A repeat waits for the earlier post of its identifier, so that it knows the number to replace.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const std::optional<QFuture<void>> earlier =
        m_lastPosts.contains(notification.identifier)
            ? std::optional(m_lastPosts.value(notification.identifier))
            : std::nullopt;
    m_lastPosts.insert(notification.identifier, done->future());
    const PostFinished finished{done};
    if (earlier && !earlier->isFinished()) {
        ResumeOnCaller<void> waiting(*earlier);
        co_await waiting;
    }

    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyLevel(notification.urgency)));
    // The default notification sound of the freedesktop sound theme.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    call << m_appName << m_serverIds.value(notification.identifier, 0u) << QString() << notification.title
         << notification.body << QStringList() << hints << qint32(-1);
    DBusReply pending(m_bus.asyncCall(call, desktopCallTimeoutMs));
    const QDBusMessage reply = co_await pending;
    const QList<QVariant> arguments = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || arguments.isEmpty()) {
        qCDebug(logNotifier) << "notification" << notification.identifier
                             << "not posted:" << reply.errorName();
        co_return false;
    }
    m_serverIds.insert(notification.identifier, arguments.first().toUInt());
    co_return true;
}

} // namespace somvale
