#pragma once

#include "program_home.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

namespace somvale::test {

// One run of the program binary, as script/run starts it, on the offscreen platform, in a home of its
// own. The environment is built from nothing but what the run names, so no display, bus, sound
// server or camera of the user's session reaches the program.
class ProgramRun {
public:
    // `settings` are added to the environment (relay base, bus address, keys, ...).
    ProgramRun(const ProgramHome& home, const QProcessEnvironment& settings);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    [[nodiscard]] static QString binary();

    // The program may write no more than `bytes` to any one file, as on a disk with no room left;
    // a write past it fails (SIGXFSZ is ignored) instead of ending the program. Set before start.
    void limitFileSize(qint64 bytes);
    // The program starts with SIGHUP ignored, as under nohup. Set before start.
    void ignoreHangUp();
    // The program's stdout and stderr both go to `fd` (a pipe of the test's) instead of the test's
    // reader, as under `somvale | less`. Set before start; `output()` then stays empty.
    void sendOutputTo(int fd);
    // The program starts with stdout and stderr closed (`somvale >&- 2>&-`), as some launchers leave
    // them. Set before start; `output()` then stays empty.
    void closeOutputStreams();
    // The program starts with this umask (the test's own otherwise). Set before start.
    void useUmask(int mask);
    // No QT_QPA_PLATFORM: the program finds no display and must choose for itself, as when it is
    // started by hand on a board without one.
    void leavePlatformUnset();
    // The window goes to the X display `display` (":n"), and the program renders as it chooses (the
    // offscreen runs make it use the software renderer). Set before start.
    void showOn(const QString& display);
    bool start(const QStringList& arguments);
    [[nodiscard]] bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

    // Runs the test's event loop (the relay and the bus services live there) until `done` holds,
    // the program exits or `timeoutMs` passes. True when `done` held.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    bool waitForExit(int timeoutMs);
    void sendSignal(int signal);

    [[nodiscard]] int exitCode() const { return m_process.exitCode(); }
    [[nodiscard]] bool exitedNormally() const { return m_process.exitStatus() == QProcess::NormalExit; }
    // Everything the program wrote to stdout and stderr so far.
    [[nodiscard]] QByteArray output();
    [[nodiscard]] QByteArray errorOutput();

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    qint64 m_fileSizeLimit = -1; // none
    bool m_ignoreHangUp = false;
    int m_outputFd = -1; // the test reads the output
    bool m_closeOutput = false;
    int m_umask = -1; // the test's
};

} // namespace somvale::test
