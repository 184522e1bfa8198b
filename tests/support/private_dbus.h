#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace somvale::test {

// A D-Bus daemon of the test's own, so that no test reaches the user's session or system bus. It
// listens in a temporary folder, allows everything, and activates no services (a missing name stays
// missing). The daemon is killed when this object goes away, after every connection made here closes.
class PrivateDBus {
public:
    PrivateDBus();
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    [[nodiscard]] bool isRunning() const {
        return m_daemon.state() == QProcess::Running && !m_address.isEmpty();
    }
    [[nodiscard]] QString address() const { return m_address; }
    // Why the daemon did not start, for a test's failure message.
    [[nodiscard]] QString error() const { return m_error; }

    // A new connection to this bus under a unique Qt connection name; one per party (the program's
    // "session" and "system" buses, each fake service), as separate processes would have.
    [[nodiscard]] QDBusConnection connect(const QString& role);

    // Kills the daemon now, as a bus that goes away under the program.
    void stop();

private:
    QTemporaryDir m_folder;
    QString m_address;
    QString m_error;
    QProcess m_daemon;
    QStringList m_connectionNames;
};

} // namespace somvale::test
