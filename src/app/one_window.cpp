#include "one_window.h"

#include "platform/desktop/window_raise.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace somvale {

namespace {

constexpr uint doNotQueue = 4; // DBUS_NAME_FLAG_DO_NOT_QUEUE: a second owner is refused, not queued

} // namespace

OneWindow::OneWindow(QDBusConnection bus, QWindow* window, bool onScreen)
    : m_bus(std::move(bus))
    , m_window(window)
    , m_onScreen(onScreen) {
    if (!m_bus.isConnected())
        return;
    m_bus.registerVirtualObject(QLatin1StringView(objectPath), this);
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    request << QString::fromLatin1(busName) << doNotQueue;
    // The lock makes this the only copy; a name it does not get only leaves later launches with the
    // message alone.
    m_bus.asyncCall(request);
}

OneWindow::~OneWindow() {
    if (m_bus.isConnected())
        m_bus.unregisterObject(QLatin1StringView(objectPath));
}

OneWindow::Answer OneWindow::askRunningToShow(QDBusConnection bus, int timeoutMs) {
    if (!bus.isConnected())
        return Answer::none;
    QDBusMessage activate = QDBusMessage::createMethodCall(QLatin1StringView(busName), QLatin1StringView(objectPath),
                                                           QLatin1StringView(interfaceName), QStringLiteral("Activate"));
    activate << QVariantMap();
    const QDBusMessage reply = bus.call(activate, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Answer::shown;
    return reply.errorName() == QLatin1StringView(noWindowError) ? Answer::noWindow : Answer::none;
}

QString OneWindow::introspect(const QString&) const {
    return QStringLiteral("<interface name=\"org.freedesktop.Application\">"
                          "<method name=\"Activate\"><arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>"
                          "</method></interface>");
}

bool OneWindow::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.interface() != QLatin1StringView(interfaceName) || message.member() != QLatin1String("Activate"))
        return false;
    if (!m_onScreen) {
        connection.send(message.createErrorReply(QLatin1StringView(noWindowError),
                                                 QStringLiteral("Somvale runs without a window on a screen.")));
        return true;
    }
    // Called on the bus's own thread: the window is shown on the GUI thread, and the answer goes once it is.
    QMetaObject::invokeMethod(
        this,
        [this, message, connection] {
            if (m_window)
                bringToFront(*m_window);
            connection.send(message.createReply());
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace somvale
