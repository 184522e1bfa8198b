#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

namespace somvale {

// SIGINT, SIGTERM and SIGHUP end the program through the event loop (QCoreApplication::exit), so that
// everything connected to aboutToQuit runs: the will-stop record among it. The signal handler only
// writes one byte to a pipe; a socket notifier reads it on the GUI thread. A second signal while the
// program is still quitting, or after it, changes nothing: the exit is the first signal's.
class QuitOnSignal final : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

    // False when the pipe or the handlers could not be set up; the signals then act as usual.
    [[nodiscard]] bool installed() const { return m_notifier != nullptr; }

    // A quit waits while `busy` says so, `limit` at most: a call to a desktop service that is on its
    // way then ends before the program does, rather than being cut off in the middle.
    void holdWhile(std::function<bool()> busy, std::chrono::milliseconds limit);

private:
    void drain();
    void exitWhenIdle();

    QSocketNotifier* m_notifier = nullptr;
    bool m_quitting = false;
    std::function<bool()> m_busy;
    std::chrono::milliseconds m_holdLimit{0};
    QDeadlineTimer m_holdUntil;
};

} // namespace somvale
