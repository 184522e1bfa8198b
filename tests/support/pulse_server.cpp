/*
 * Runs a pulseaudio process on private folders and talks to it through the pactl program. start()
 * builds the server's environment and module list, launches it and polls it with playingStreams()
 * until it answers. The query and control methods go through pactl(), which gives the printed
 * output or nothing, and each turns "nothing" into its own sign of failure: -1, false, an empty
 * text or nullopt. The socket's path depends only on the temporary folder, so clients keep one
 * address across kill() and a new start().
 */
#include "pulse_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace somvale::test {

PulseServer::PulseServer() {
    for (const char* name : {"runtime", "home", "state"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(name));
    // start() passes this folder as XDG_RUNTIME_DIR, which has to be open to its owner alone (mode
    // 0700).
    QFile::setPermissions(folder("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

PulseServer::~PulseServer() {
    kill();
}

QString PulseServer::unavailableReason() {
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        return QStringLiteral("pulseaudio is not installed (script/bootstrap installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        return QStringLiteral("pactl is not installed (it comes with pulseaudio-utils)");
    return {};
}

QString PulseServer::folder(const char* name) const {
    return m_dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
}

QString PulseServer::address() const {
    // Must name the same file as the socket= argument in start(), or clients would look for the
    // server where it does not listen.
    return QStringLiteral("unix:") + folder("runtime") + QStringLiteral("/native");
}

QProcessEnvironment PulseServer::clientEnvironment() const {
    // Starts empty and holds just these three variables. A process given this environment alone
    // has no PATH or HOME; exportToProcess() instead lays them over what the process already has.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PULSE_SERVER"), address());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder("runtime"));
    environment.insert(QStringLiteral("PULSE_COOKIE"), folder("home") + QStringLiteral("/cookie"));
    return environment;
}

void PulseServer::exportToProcess() const {
    // qputenv changes the whole process, so child processes that inherit its environment later are
    // pointed at this server too.
    const QProcessEnvironment environment = clientEnvironment();
    for (const QString& name : environment.keys())
        qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
}

QString PulseServer::startOrWhyNot(bool withSink, bool withSource) {
    // Looks for the programs first, so that a missing one is named as such and not reported as a
    // failed start.
    if (QString why = unavailableReason(); !why.isEmpty())
        return why;
    if (!start(withSink, withSource))
        return QStringLiteral("pulseaudio cannot run here: ") + m_error;
    return {};
}

bool PulseServer::start(bool withSink, bool withSource) {
    // Ends a server that still runs, so start() also serves as a restart.
    kill();
    m_error.clear();
    // A server ended by SIGKILL cannot remove its socket file, and the new one binds the same
    // path.
    QFile::remove(folder("runtime") + QStringLiteral("/native"));
    // Built from nothing and not from the test's own environment, so that no PULSE_ or XDG_
    // variable of the user reaches the server.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), folder("home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("home"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder("runtime"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder("runtime"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), folder("state"));
    // Never the user's session bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // -n skips the default startup script, so the modules are those given with -L. --daemonize=no
    // keeps the server as our direct child, which makes processId() the right target for the
    // signals below, and --exit-idle-time=-1 keeps it alive while no client is connected.
    QStringList arguments{QStringLiteral("-n"),
                          QStringLiteral("--daemonize=no"),
                          QStringLiteral("--system=no"),
                          QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--disallow-exit"),
                          QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("--disable-shm=yes"),
                          QStringLiteral("--log-level=error"),
                          QStringLiteral("-L"),
                          QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") +
                              folder("runtime") + QStringLiteral("/native")};
    if (withSink)
        arguments << QStringLiteral("-L") << QStringLiteral("module-null-sink");
    if (withSource)
        arguments << QStringLiteral("-L") << QStringLiteral("module-sine-source");
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    // The server's errors appear in the test's own error output; nothing here reads its standard
    // output, so that goes to the null device.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(QStringLiteral("pulseaudio"), arguments);
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // waitForStarted() tells only that the program was launched; the socket opens later, hence the
    // polling. A poll begun just before the deadline still runs to its end, and pactl() may take 3
    // s plus 1 s, so a failed start can last about 14 s.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("pulseaudio exited at once (status %1)").arg(m_process->exitCode());
            m_process.reset();
            return false;
        }
        // A server without streams answers 0, which is as good as any other count; -1 alone means
        // no answer.
        if (playingStreams() >= 0)
            return true;
        QThread::msleep(50);
    }
    // kill() leaves m_error as it is, so the reason survives for startOrWhyNot().
    m_error = QStringLiteral("pulseaudio did not answer within 10 s");
    kill();
    return false;
}

bool PulseServer::isRunning() const {
    // A paused server still counts as running, since SIGSTOP does not end the process.
    return m_process && m_process->state() == QProcess::Running;
}

// The stopped server keeps its socket open but handles nothing, so a pactl() call in this state
// runs into its 3 s limit and gives nothing.
void PulseServer::pause() {
    if (isRunning())
        ::kill(static_cast<pid_t>(m_process->processId()), SIGSTOP);
}

void PulseServer::resume() {
    if (isRunning())
        ::kill(static_cast<pid_t>(m_process->processId()), SIGCONT);
}

void PulseServer::kill() {
    if (!m_process)
        return;
    // SIGKILL also ends a server that pause() has stopped; a SIGTERM would stay pending until it
    // was resumed. The wait then reaps the child before the QProcess is destroyed.
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_process->processId()), SIGKILL);
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

std::optional<QByteArray> PulseServer::pactl(const QStringList& arguments) const {
    QProcess pactl;
    // pactl keeps the test's environment apart from the private home and cookie. The --server
    // argument picks the server, so this works whether or not exportToProcess() was called.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder("home"));
    environment.insert(QStringLiteral("PULSE_COOKIE"), folder("home") + QStringLiteral("/cookie"));
    pactl.setProcessEnvironment(environment);
    pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + arguments);
    // Also false when pactl could not be launched. A hanging pactl is killed and reaped here, so
    // that it does not outlive the call.
    if (!pactl.waitForFinished(3000)) {
        pactl.kill();
        pactl.waitForFinished(1000);
        return std::nullopt;
    }
    // pactl exits with a non-zero status when the server refuses a command, so a refusal and a
    // missing answer look the same to callers.
    if (pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return std::nullopt;
    return pactl.readAllStandardOutput();
}

namespace {

// The lines of a `pactl list short` answer: -1 when there was none.
int lineCount(const std::optional<QByteArray>& out) {
    if (!out)
        return -1;
    // Trimming drops the last line's end, so two lines hold one newline and count as 1 + 1 = 2. An
    // empty answer needs its own case, or it would count as one line.
    const QByteArray lines = out->trimmed();
    return lines.isEmpty() ? 0 : static_cast<int>(lines.count('\n')) + 1;
}

} // namespace

int PulseServer::playingStreams() const {
    return lineCount(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")}));
}

int PulseServer::recordingStreams() const {
    return lineCount(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}));
}

bool PulseServer::suspendOutputs(bool suspend) {
    // 0 is the index a fresh server gives its first sink, the null sink that start() loads.
    // Without a sink the command fails and the result is false.
    return pactl({QStringLiteral("suspend-sink"), QStringLiteral("0"),
                  suspend ? QStringLiteral("1") : QStringLiteral("0")})
        .has_value();
}

bool PulseServer::muteOutput(bool mute) {
    return pactl({QStringLiteral("set-sink-mute"), QStringLiteral("0"), mute ? QStringLiteral("1") : QStringLiteral("0")})
        .has_value();
}

QString PulseServer::outputState() const {
    const std::optional<QByteArray> out = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    if (!out)
        return {};
    // index, name, driver, format, state: tab-separated.
    const QList<QByteArray> fields = out->trimmed().split('\n').value(0).split('\t');
    // A server without sinks prints nothing, which splits into a single empty field and gives an
    // empty text, the same as no answer.
    return fields.size() >= 5 ? QString::fromUtf8(fields.at(4).trimmed()) : QString();
}

std::optional<int> PulseServer::plugMicrophone(const QString& name, const QString& description) {
    const std::optional<QByteArray> out =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"), QStringLiteral("source_name=") + name,
               QStringLiteral("description=") + description});
    // load-module prints the new module's index, so "23" becomes 23, the number unplug() takes. ok
    // stays false both without an answer and when the output is not a number.
    bool ok = false;
    const int module = out ? out->trimmed().toInt(&ok) : -1;
    return ok ? std::optional<int>(module) : std::nullopt;
}

bool PulseServer::unplug(int module) {
    return pactl({QStringLiteral("unload-module"), QString::number(module)}).has_value();
}

bool PulseServer::muteSource(const QString& name, bool mute) {
    return pactl({QStringLiteral("set-source-mute"), name, mute ? QStringLiteral("1") : QStringLiteral("0")})
        .has_value();
}

bool PulseServer::setDefaultSource(const QString& name) {
    return pactl({QStringLiteral("set-default-source"), name}).has_value();
}

std::optional<QStringList> PulseServer::recordedSources() const {
    const std::optional<QByteArray> sources =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    const std::optional<QByteArray> outputs =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    // Two separate queries; if either fails there is no list at all, which differs from the empty
    // list of a server that nobody records from.
    if (!sources || !outputs)
        return std::nullopt;
    // Both tab-separated: a source's index and name; a recording's index and its source's index.
    QHash<QByteArray, QString> names;
    // Empty output still splits into one empty line; its single field fails the size check, so it
    // adds nothing.
    for (const QByteArray& line : sources->trimmed().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 2)
            names.insert(fields.at(0).trimmed(), QString::fromUtf8(fields.at(1).trimmed()));
    }
    QStringList recorded;
    // With a source line that begins "1, mic" and a recording line that begins "0, 1", the result
    // holds "mic". Each recording adds an entry, so a source recorded twice appears twice, and an
    // index missing from the first query, as when the source came in between, shows as "?".
    for (const QByteArray& line : outputs->trimmed().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 2)
            recorded.append(names.value(fields.at(1).trimmed(), QStringLiteral("?")));
    }
    return recorded;
}

std::optional<QString> PulseServer::sinkInputs() const {
    const std::optional<QByteArray> out = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!out)
        return std::nullopt;
    return QString::fromUtf8(*out);
}

} // namespace somvale::test
