#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace somvale {

namespace {

int g_pipe[2] = {-1, -1};

// A closed terminal session (SIGHUP) ends the guard as an interrupt or a stop request does.
constexpr int quitSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

bool installHandler(int signal) {
    // A hang-up the program was started deaf to (nohup) stays ignored: it was asked to outlive its
    // terminal.
    struct sigaction current = {};
    if (signal == SIGHUP && ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return true;
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // The handler stays: a second signal (a closing terminal sends SIGHUP twice) must not take the
    // default action while the first one's quit is still writing the night's last record.
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, nullptr) == 0;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject* parent)
    : QObject(parent) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    for (const int signal : quitSignals)
        if (!installHandler(signal))
            return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::drain);
}

QuitOnSignal::~QuitOnSignal() {
    // The program is ending: a quit signal from now on changes nothing.
    for (const int signal : quitSignals) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == onQuitSignal)
            std::signal(signal, SIG_IGN);
    }
}

void QuitOnSignal::drain() {
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    // Only the first signal quits; later ones find the quit under way.
    if (m_quitting)
        return;
    m_quitting = true;
    m_holdUntil = QDeadlineTimer(m_holdLimit);
    exitWhenIdle();
}

void QuitOnSignal::holdWhile(std::function<bool()> busy, std::chrono::milliseconds limit) {
    m_busy = std::move(busy);
    m_holdLimit = limit;
}

void QuitOnSignal::exitWhenIdle() {
    if (m_busy && m_busy() && !m_holdUntil.hasExpired()) {
        QTimer::singleShot(20, this, &QuitOnSignal::exitWhenIdle);
        return;
    }
    // exit, not quit: quit first asks every window to close, and the window asks before closing a night.
    QCoreApplication::exit(0);
}

} // namespace somvale
