/*
 * Starts the program under test as a child process in a closed environment, then lets a test wait
 * on it, signal it and read its output. The constructor fixes environment, folder and binary; the
 * setters either store a value or rewrite that environment, and start() copies the stored values
 * into a hook that runs in the child. A setter called after start() therefore changes nothing in
 * the running process. Both waits poll while turning the test's event loop, since the servers the
 * program talks to are served from it.
 */
#include "program_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace somvale::test {

namespace {

// Passed through from the test's own environment: the sanitizers' settings, and the search path.
const char* const passedThrough[] = {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

} // namespace

ProgramRun::ProgramRun(const ProgramHome& home, const QProcessEnvironment& settings) {
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment env;
    // A variable the test itself lacks stays unset in the child rather than becoming empty.
    for (const char* name : passedThrough)
        if (own.contains(QLatin1StringView(name)))
            env.insert(QLatin1StringView(name), own.value(QLatin1StringView(name)));
    env.insert(QStringLiteral("HOME"), home.home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.dataHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path(QStringLiteral("home/.cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.runtimeDir());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // No sound server of the user's: a socket that does not exist.
    env.insert(QStringLiteral("PULSE_SERVER"),
               QStringLiteral("unix:") + home.path(QStringLiteral("no-pulse")));
    env.insert(QStringLiteral("SOMVALE_SIMULATED_CAMERA"), home.cameraFolder());
    // Never the user's buses; a test that starts a private bus names it in `settings`.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.path(QStringLiteral("no-session-bus")));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.path(QStringLiteral("no-system-bus")));
    // Inserted last so that a name in `settings` replaces the value set above, such as the dead
    // bus addresses.
    env.insert(settings);
    m_process.setProcessEnvironment(env);
    m_process.setWorkingDirectory(home.home());
    m_process.setProgram(binary());
}

// A test that returns early at a failed check can leave the program running; it is killed here and
// given up to 5 s to be reaped.
ProgramRun::~ProgramRun() {
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ProgramRun::binary() {
    return QStringLiteral(SOMVALE_PROGRAM_BINARY);
}

void ProgramRun::limitFileSize(qint64 bytes) {
    m_fileSizeLimit = bytes;
}

void ProgramRun::ignoreHangUp() {
    m_ignoreHangUp = true;
}

void ProgramRun::sendOutputTo(int fd) {
    m_outputFd = fd;
}

void ProgramRun::closeOutputStreams() {
    m_closeOutput = true;
}

void ProgramRun::useUmask(int mask) {
    m_umask = mask;
}

// QProcess hands out its environment as a copy, so the edited copy has to be set again, and before
// start().
void ProgramRun::leavePlatformUnset() {
    QProcessEnvironment env = m_process.processEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process.setProcessEnvironment(env);
}

void ProgramRun::showOn(const QString& display) {
    QProcessEnvironment env = m_process.processEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    m_process.setProcessEnvironment(env);
}

bool ProgramRun::start(const QStringList& arguments) {
    // Runs in the child between fork and exec; these calls are safe there, and what they set lasts
    // across exec.
    m_process.setChildProcessModifier([limit = m_fileSizeLimit, deaf = m_ignoreHangUp, output = m_outputFd,
                                       closed = m_closeOutput, mask = m_umask] {
        // 0 is a real limit, not one byte to a file; only a negative value means none. Soft and
        // hard limit are equal, so an unprivileged program cannot raise it again.
        if (limit >= 0) {
            const rlimit size = {rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::signal(SIGXFSZ, SIG_IGN);
        }
        if (deaf)
            ::signal(SIGHUP, SIG_IGN);
        // QProcess has set up its own channels by now; these replace them.
        if (output >= 0) {
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
        }
        // Runs after the dup2 calls, so closing wins if both were asked for.
        if (closed)
            for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
                ::close(fd);
        // 0 is a valid mask that withholds no permission, hence the negative mark for "unset".
        if (mask >= 0)
            ::umask(mode_t(mask));
    });
    m_process.setArguments(arguments);
    m_process.start();
    return m_process.waitForStarted(10000);
}

// Checks `done` about every 50 ms. At expiry or exit it asks once more, because the program may
// have met the condition between the last check and its end.
bool ProgramRun::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired() || !isRunning())
            return done();
        QTest::qWait(50);
    }
    return true;
}

// False means the time ran out and the program still runs; it is not killed here. A process that
// was never started counts as exited.
bool ProgramRun::waitForExit(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (isRunning()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Without a running process processId() is 0, and kill(0, ...) would signal the test's own process
// group.
void ProgramRun::sendSignal(int signal) {
    if (isRunning())
        ::kill(static_cast<pid_t>(m_process.processId()), signal);
}

// Reading drains the channel, so the pieces are gathered: after "ab" and then "c", the second call
// returns "abc".
QByteArray ProgramRun::output() {
    m_out += m_process.readAllStandardOutput();
    return m_out;
}

QByteArray ProgramRun::errorOutput() {
    m_err += m_process.readAllStandardError();
    return m_err;
}

} // namespace somvale::test
