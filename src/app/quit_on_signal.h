#pragma once

#include <QObject>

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

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
    bool m_quitting = false;
};

} // namespace somvale
