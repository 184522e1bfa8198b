#include "platform/desktop/desktop_notifier.h"

#include "platform/desktop/dbus_reply.h"
#include "platform/tasks/resume_on_caller.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QPromise>
#include <QVariantMap>

#include <algorithm>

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

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString appName, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_appName(std::move(appName)) {
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    // The bus's NameOwnerChanged for the server's name: a server that starts after us, or again.
    // A server that replaces another one counts as well as one that comes to an empty name.
    auto* watcher = new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty())
                    return;
                // The numbers of an earlier server's notifications mean nothing to a new one.
                m_serverIds.clear();
                Q_EMIT serverAppeared();
            });
    connect(this, &DesktopNotifier::serverAppeared, this, [this] {
        if (m_appeared)
            m_appeared();
    }, Qt::QueuedConnection);
}

void DesktopNotifier::setServerAppeared(std::function<void()> appeared) {
    m_appeared = std::move(appeared);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& actionKey) {
    // The signal goes to every client of the server: only our own notifications count.
    if (actionKey == QLatin1StringView("default") && id != 0 && m_serverIds.values().contains(id))
        Q_EMIT openRequested();
}

QFuture<void> DesktopNotifier::takeTurn(const QString& identifier, const std::shared_ptr<QPromise<void>>& done) {
    done->start();
    const QFuture<void> earlier = m_lastPosts.value(identifier, QtFuture::makeReadyFuture());
    m_lastPosts.insert(identifier, done->future());
    return earlier;
}

bool DesktopNotifier::calling() const {
    return std::any_of(m_lastPosts.cbegin(), m_lastPosts.cend(),
                       [](const QFuture<void>& call) { return !call.isFinished(); });
}

unsigned char DesktopNotifier::urgencyLevel(NotificationUrgency urgency) {
    return urgency == NotificationUrgency::critical ? 2 : 1;
}

qint32 DesktopNotifier::expireTimeout(NotificationUrgency urgency) {
    // A critical one stays until it is read or withdrawn, whatever the server's own time-out; the
    // server times out the others as it likes.
    return urgency == NotificationUrgency::critical ? 0 : -1;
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
    // A repeat waits for the earlier call of its identifier, so that it knows the number to replace.
    auto done = std::make_shared<QPromise<void>>();
    const QFuture<void> earlier = takeTurn(notification.identifier, done);
    const PostFinished finished{done};
    if (!earlier.isFinished()) {
        ResumeOnCaller<void> waiting(earlier);
        co_await waiting;
    }

    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyLevel(notification.urgency)));
    // The default notification sound of the freedesktop sound theme.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    call << m_appName << m_serverIds.value(notification.identifier, 0u) << desktopEntry << notification.title
         << notification.body << QStringList{QStringLiteral("default"), m_appName} << hints
         << expireTimeout(notification.urgency);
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

QCoro::Task<> DesktopNotifier::withdraw(QString identifier) {
    // Waits for the posts before it (a finished one reports through the event queue all the same).
    auto done = std::make_shared<QPromise<void>>();
    const QFuture<void> earlier = takeTurn(identifier, done);
    const PostFinished finished{done};
    {
        ResumeOnCaller<void> waiting(earlier);
        co_await waiting;
    }
    const std::optional<quint32> id =
        m_serverIds.contains(identifier) ? std::optional(m_serverIds.take(identifier)) : std::nullopt;
    if (!id)
        co_return;
    QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
    call << *id;
    DBusReply pending(m_bus.asyncCall(call, desktopCallTimeoutMs));
    const QDBusMessage reply = co_await pending;
    // A notification the sleeper already dismissed answers with an error: it is gone either way.
    if (reply.type() != QDBusMessage::ReplyMessage)
        qCDebug(logNotifier) << "notification" << identifier << "not closed:" << reply.errorName();
}

} // namespace somvale
