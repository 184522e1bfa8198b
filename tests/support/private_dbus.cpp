/*
 * Runs a dbus-daemon as a child process with a socket in a temporary folder and hands out
 * connections to it. The constructor finds the program, writes its configuration, starts it and
 * reads the address it prints; a step that fails leaves its reason in m_error and ends the
 * sequence. connect() uses that address and records each connection's name, so that stop(), which
 * the destructor calls too, can close them by name before it ends the daemon.
 */
#include "private_dbus.h"

#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>

namespace somvale::test {

namespace {

// Like the standard session configuration, without service folders, included files or limits.
QByteArray configuration(const QString& folder) {
    // With unix:dir= the daemon picks the socket's name in the folder itself, so the full address
    // is known only from what it prints.
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=") +
           folder.toUtf8() +
           QByteArrayLiteral("</listen>\n  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                             "  </policy>\n</busconfig>\n");
}

} // namespace

PrivateDBus::PrivateDBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed (Debian package dbus)");
        return;
    }
    const QString configPath = m_folder.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration(m_folder.path())) < 0) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // Closing flushes QFile's buffer; without it the daemon could read an empty or cut-off file.
    config.close();

    // The daemon stays our child (no --fork), so we reap it; it also dies with a crashed test.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    // Waits for a whole line, since the address may arrive in pieces. The wait gives up after 10 s
    // of silence or when the daemon's output ends.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon printed no address: ") +
                  QString::fromUtf8(m_daemon.readAllStandardError());
        stop();
    }
}

PrivateDBus::~PrivateDBus() {
    stop();
}

QDBusConnection PrivateDBus::connect(const QString& role) {
    // Qt keeps connections in a table by name and returns the existing one for a name it knows;
    // the UUID keeps two calls with the same role apart.
    const QString name = QStringLiteral("somvale-test-") + role + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

void PrivateDBus::stop() {
    for (const QString& name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    m_connectionNames.clear();
    // A second call finds no names and no running process, so it does nothing.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

} // namespace somvale::test
