#pragma once

#include <QProcess>
#include <QString>

namespace somvale::test {

// An X server of the test's own (Xvfb), on a display number it finds free itself, never the user's
// display. Killed when this object goes away, if it still runs.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    [[nodiscard]] bool isRunning() const { return m_server.state() == QProcess::Running && !m_display.isEmpty(); }
    // ":n", for DISPLAY.
    [[nodiscard]] QString display() const { return m_display; }
    [[nodiscard]] QString error() const { return m_error; }

    // SIGKILL, as a display server that dies: it leaves its socket and lock behind, which this removes.
    void kill();

private:
    QProcess m_server;
    QString m_display;
    QString m_error;
};

} // namespace somvale::test
