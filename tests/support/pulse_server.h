#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace somvale::test {

// A PulseAudio server of the test's own: a private runtime folder, no D-Bus, no configuration file,
// anonymous clients on one unix socket, and (unless told otherwise) one null sink as its only output;
// on request a sine source as its microphone.
// It can be stopped (SIGSTOP: it hangs and answers nobody), resumed, killed and started again on the
// same address. exportToProcess() points this process's sound clients at it, never at the user's own.
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Empty when a server can run here; otherwise why not (for QSKIP).
    [[nodiscard]] static QString unavailableReason();

    // Starts the server and waits until it answers; false (with the reason in error()) when it did not.
    bool start(bool withSink = true, bool withSource = false);
    // Both checks a test makes before it uses the server: it can run here, and start() got an answer.
    // Empty once the server answers; otherwise why not (for QSKIP).
    [[nodiscard]] QString startOrWhyNot(bool withSink = true, bool withSource = false);
    void pause();
    void resume();
    void kill();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] QString error() const { return m_error; }

    // libpulse's address of the server, and the environment that points a client at it.
    [[nodiscard]] QString address() const;
    [[nodiscard]] QProcessEnvironment clientEnvironment() const;
    // Sets that environment in this process; call before anything touches the sound server.
    void exportToProcess() const;

    // Streams now playing to the server, or -1 when it did not answer within a few seconds.
    [[nodiscard]] int playingStreams() const;
    // Streams now recording from the server, or -1 when it did not answer within a few seconds.
    [[nodiscard]] int recordingStreams() const;
    // Suspends or resumes every output, as `pactl suspend-sink` does; false when the server did not
    // take it.
    bool suspendOutputs(bool suspend);
    // Mutes or unmutes the first output, as `pactl set-sink-mute` does; false when the server did not
    // take it.
    bool muteOutput(bool mute);
    // The state of the first output as pactl names it ("RUNNING", "IDLE", "SUSPENDED"); empty when
    // the server did not answer.
    [[nodiscard]] QString outputState() const;
    // A silent microphone of its own, as `pactl load-module module-null-source` makes one: the
    // module's number, or nothing when the server did not take it. Unloading it unplugs it.
    [[nodiscard]] std::optional<int> plugMicrophone(const QString& name, const QString& description);
    bool unplug(int module);
    // As `pactl set-source-mute` and `pactl set-default-source` do; false when the server did not take it.
    bool muteSource(const QString& name, bool mute);
    bool setDefaultSource(const QString& name);
    // The sources the server's recording streams record from, by name; nothing when it did not answer.
    [[nodiscard]] std::optional<QStringList> recordedSources() const;
    // `pactl list sink-inputs` of the server (each stream's format, volume and properties); nothing
    // when it did not answer within a few seconds.
    [[nodiscard]] std::optional<QString> sinkInputs() const;

private:
    [[nodiscard]] QString folder(const char* name) const;
    [[nodiscard]] std::optional<QByteArray> pactl(const QStringList& arguments) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

} // namespace somvale::test
