#include "platform/desktop/systemd_notifier.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(logService, "somvale.service")

} // namespace

SystemdNotifier::SystemdNotifier(QObject* parent)
    : QObject(parent) {
    std::uint64_t usec = 0;
    // Enabled only when WATCHDOG_USEC is set and WATCHDOG_PID, if set, names this process.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // A precise timer: a coarse one may fire up to 5 % late, and two pings must fit in an interval.
        m_pings.setTimerType(Qt::PreciseTimer);
        m_pings.setInterval(std::max<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec) / 2),
            std::chrono::milliseconds(1)));
        connect(&m_pings, &QTimer::timeout, this, [this] { send("WATCHDOG=1"); });
        m_pings.start();
    }
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &SystemdNotifier::stopping);
}

void SystemdNotifier::ready() {
    if (m_ready)
        return;
    m_ready = true;
    send("READY=1");
}

void SystemdNotifier::stopping() {
    if (m_stopping)
        return;
    m_stopping = true;
    send("STOPPING=1");
}

std::chrono::milliseconds SystemdNotifier::pingInterval() const {
    return m_pings.isActive() ? m_pings.intervalAsDuration() : std::chrono::milliseconds(0);
}

void SystemdNotifier::send(const char* state) {
    // Without NOTIFY_SOCKET this sends nothing and answers 0.
    if (const int result = sd_notify(0, state); result < 0)
        qCDebug(logService) << "systemd was not told" << state << "error" << -result;
}

} // namespace somvale
