/*
 * Runs Xvfb as a child process and learns its display number from its standard output. The
 * constructor ends with either m_display or m_error filled in, so a caller has to check before
 * using the display. Destruction asks the server to exit and falls back to kill, which also
 * removes the files a killed server leaves.
 */
#include "private_x_server.h"

#include <QDeadlineTimer>
#include <QFile>

namespace somvale::test {

PrivateXServer::PrivateXServer() {
    // -displayfd: the server takes the first free display number and writes it to its stdout.
    m_server.setProgram(QStringLiteral("Xvfb"));
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1024x768x24")});
    // Keeps the server's messages on stderr out of the number read from stdout.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(10000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    QByteArray number;
    const QDeadlineTimer deadline(30000);
    // The number may arrive in pieces, so only the newline shows it is complete. Short waits let
    // the loop notice a server that has exited well before the 30 seconds are over.
    while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(500);
        number += m_server.readAllStandardOutput();
    }
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return;
    }
    m_display = QStringLiteral(":%1").arg(n);
}

PrivateXServer::~PrivateXServer() {
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            kill();
    }
}

void PrivateXServer::kill() {
    m_server.kill();
    m_server.waitForFinished(5000);
    // Without a display number the file names are unknown. With ":99" the colon is dropped, giving
    // X99 and .X99-lock.
    if (m_display.isEmpty())
        return;
    const QString n = m_display.mid(1);
    QFile::remove(QStringLiteral("/tmp/.X11-unix/X") + n);
    QFile::remove(QStringLiteral("/tmp/.X%1-lock").arg(n));
}

} // namespace somvale::test
