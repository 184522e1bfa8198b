/*
 * Folds the window's state, the session lock and Qt's application state into one phase. Slots and
 * D-Bus replies store their part in a member and then call refresh(), which computes the phase
 * from all the parts and emits phaseChanged only when it differs. The bus queries are
 * asynchronous, so both lock flags start as false and are corrected as answers arrive.
 */
#include "desktop_app_lifecycle.h"

#include "platform/dbus_reply.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>

namespace somvale {

namespace {

// Also passed as the interface name, which is the same text for this service.
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString lockedHint = QStringLiteral("LockedHint");

} // namespace

DesktopAppLifecycle::DesktopAppLifecycle(QDBusConnection sessionBus, QDBusConnection systemBus,
                                         QObject* parent)
    : AppLifecycle(parent)
    , m_sessionBus(std::move(sessionBus))
    , m_systemBus(std::move(systemBus)) {
    // Under a plain QCoreApplication the cast gives null and this source of updates is left out.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &DesktopAppLifecycle::refresh);
    watchScreenSaver();
    findLogindSession();
    refresh();
}

void DesktopAppLifecycle::setWindow(QWindow* window) {
    // Without this the previous window would go on triggering refresh(), and setting the same
    // window twice would double its connections.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    // Starts afresh for each window: one that is already visible counts as shown at once.
    m_windowShown = window && window->isVisible();
    if (window) {
        connect(window, &QWindow::visibleChanged, this, &DesktopAppLifecycle::refresh);
        connect(window, &QWindow::windowStateChanged, this, &DesktopAppLifecycle::refresh);
        // Queued so that refresh() runs from the event loop once the window is gone; m_window is
        // null by then.
        connect(window, &QObject::destroyed, this, &DesktopAppLifecycle::refresh, Qt::QueuedConnection);
    }
    refresh();
}

void DesktopAppLifecycle::watchScreenSaver() {
    // Subscribed before the current state is asked for, so that a change between the two is not
    // missed.
    m_sessionBus.connect(screenSaverService, screenSaverPath, screenSaverService,
                         QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActiveChanged(bool)));
    const QDBusMessage call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath,
                                                             screenSaverService, QStringLiteral("GetActive"));
    whenAnswered(this, m_sessionBus.asyncCall(call, desktopCallTimeoutMs),
                 [this](const QVariant& active) { onScreenSaverActiveChanged(active.toBool()); });
}

void DesktopAppLifecycle::findLogindSession() {
    // "auto" is the caller's own session; the signals come from its real object path.
    QDBusMessage call = QDBusMessage::createMethodCall(
        login1Service, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    whenAnswered(this, m_systemBus.asyncCall(call, desktopCallTimeoutMs), [this](const QVariant& path) {
        m_sessionPath = path.value<QDBusObjectPath>().path();
        // Without a session path there is nothing to subscribe to, and m_lockedHint stays false.
        if (m_sessionPath.isEmpty())
            return;
        m_systemBus.connect(login1Service, m_sessionPath, propertiesInterface,
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
        // Read only after subscribing, for the same reason as with the screen saver.
        readLockedHint();
    });
}

void DesktopAppLifecycle::readLockedHint() {
    QDBusMessage call = QDBusMessage::createMethodCall(login1Service, m_sessionPath, propertiesInterface,
                                                       QStringLiteral("Get"));
    call << sessionInterface << lockedHint;
    whenAnswered(this, m_systemBus.asyncCall(call, desktopCallTimeoutMs), [this](const QVariant& value) {
        // Properties.Get returns its value inside a D-Bus variant, which has to be unwrapped
        // before the conversion.
        m_lockedHint = dbusUnwrapped(value).toBool();
        refresh();
    });
}

void DesktopAppLifecycle::onScreenSaverActiveChanged(bool active) {
    m_screenSaverActive = active;
    refresh();
}

void DesktopAppLifecycle::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                     const QStringList& invalidated) {
    // PropertiesChanged is shared by all interfaces of the object; only the session's own matters
    // here.
    if (interface != sessionInterface)
        return;
    if (changed.contains(lockedHint)) {
        m_lockedHint = dbusUnwrapped(changed.value(lockedHint)).toBool();
        refresh();
    } else if (invalidated.contains(lockedHint)) {
        // An invalidated property is named without its new value, so the value has to be fetched.
        readLockedHint();
    }
}

void DesktopAppLifecycle::refresh() {
    LifecycleInputs inputs;
    if (m_window) {
        // Latches the first showing. A window set while hidden gives windowVisible true; once
        // shown, the latch is set, and hiding it again gives false.
        m_windowShown = m_windowShown || m_window->isVisible();
        inputs.windowVisible = !m_windowShown || m_window->isVisible();
        inputs.windowMinimised = m_window->windowStates().testFlag(Qt::WindowMinimized);
    }
    // Either source is enough; one that the system lacks leaves its flag false.
    inputs.sessionLocked = m_screenSaverActive || m_lockedHint;
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    inputs.platformSuspended = state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden;

    const LifecyclePhase next = LifecycleMapping::phaseFor(inputs);
    if (next == m_phase)
        return;
    const LifecyclePhase old = m_phase;
    // Stored before the signal, so that a slot calling phase() or causing another refresh()
    // already meets the new phase.
    m_phase = next;
    Q_EMIT phaseChanged(old, next);
}

} // namespace somvale
