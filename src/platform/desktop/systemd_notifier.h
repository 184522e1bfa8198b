#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace somvale {

// Tells systemd about the program when it runs as a notify service: that the launch is done (READY=1),
// that it is quitting (STOPPING=1, sent at aboutToQuit), and, from the GUI thread's event loop, that
// it still turns (WATCHDOG=1 at half the unit's WatchdogSec, as systemd asks). A GUI thread that stops
// turning (a deadlock, a driver call that never returns) stops the pings, and systemd restarts the
// program. Outside systemd (no NOTIFY_SOCKET, or a watchdog meant for another process) nothing is
// sent. GUI thread only.
class SystemdNotifier final : public QObject {
    Q_OBJECT
public:
    explicit SystemdNotifier(QObject* parent = nullptr);

    // READY=1, the first time only.
    void ready();
    // STOPPING=1, the first time only.
    void stopping();
    // How often the watchdog is pinged; zero when systemd watches nothing of this process.
    [[nodiscard]] std::chrono::milliseconds pingInterval() const;

private:
    void send(const char* state);

    QTimer m_pings;
    bool m_ready = false;
    bool m_stopping = false;
};

} // namespace somvale
