#include "platform/desktop/desktop_app_lifecycle.h"

#include "platform/desktop/dbus_reply.h"

#include <QDBusMessage>

namespace somvale {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

DesktopAppLifecycle::DesktopAppLifecycle(QDBusConnection systemBus, QObject* parent)
    : AppLifecycle(parent)
    , m_systemBus(std::move(systemBus)) {
    m_systemBus.connect(login1Service, login1Path, managerInterface, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
    // A program started while the machine is on its way to sleep begins in the background. Asked after
    // subscribing, so that a change in between is not missed; without logind the program stays active.
    QDBusMessage call = QDBusMessage::createMethodCall(
        login1Service, login1Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << managerInterface << QStringLiteral("PreparingForSleep");
    whenAnswered(this, m_systemBus.asyncCall(call, desktopCallTimeoutMs),
                 [this](const QVariant& value) { onPrepareForSleep(dbusUnwrapped(value).toBool()); });
}

void DesktopAppLifecycle::onPrepareForSleep(bool sleeping) {
    const LifecyclePhase next = sleeping ? LifecyclePhase::background : LifecyclePhase::active;
    if (next == m_phase)
        return;
    const LifecyclePhase old = m_phase;
    m_phase = next;
    Q_EMIT phaseChanged(old, next);
}

} // namespace somvale
