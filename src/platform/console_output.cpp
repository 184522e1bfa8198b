#include "console_output.h"

#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace somvale {

namespace {

bool kept(char16_t c) {
    if (c == u'\n' || c == u'\t')
        return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) // C0 and C1 controls: ESC, CSI, BEL, CR, …
        return false;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return false;
    return true;
}

} // namespace

// One stream: a queue the callers append to under a lock, and a thread that writes it out. The thread
// may sit in write() for as long as the stream takes no bytes; the callers never wait for it.
class ConsoleOutput::Channel {
public:
    Channel(int fd, qsizetype capacity)
        : m_fd(fd)
        , m_capacity(capacity) {
        // The writer thread takes no quit signal (they go to the threads that serve them) and no
        // SIGPIPE: a reader that went away costs the lines, never the process.
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
            sigaddset(&blocked, signal);
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
        m_thread = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    ~Channel() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void put(const QByteArray& line) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_dropped > 0) {
                const QByteArray notice = "Somvale: " + QByteArray::number(m_dropped) +
                                          (m_dropped == 1 ? " line" : " lines") +
                                          " of output dropped while the output took no more.\n";
                if (m_pending.size() + notice.size() + line.size() > m_capacity) {
                    ++m_dropped;
                    return;
                }
                m_pending += notice;
                m_dropped = 0;
            } else if (m_pending.size() + line.size() > m_capacity) {
                ++m_dropped;
                return;
            }
            m_pending += line;
        }
        m_wake.notify_one();
    }

    bool waitUntilWritten(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_until(lock, deadline, [this] { return m_pending.isEmpty() && !m_writing; });
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.isEmpty(); });
            if (m_pending.isEmpty())
                return;
            QByteArray chunk;
            chunk.swap(m_pending);
            m_writing = true;
            lock.unlock();
            writeAll(chunk);
            lock.lock();
            m_writing = false;
            m_idle.notify_all();
        }
    }

    // A stream that fails (closed, gone) loses the chunk; one left non-blocking by someone else is
    // waited for.
    void writeAll(const QByteArray& chunk) const {
        qsizetype done = 0;
        while (done < chunk.size()) {
            const ssize_t written = ::write(m_fd, chunk.constData() + done, size_t(chunk.size() - done));
            if (written > 0) {
                done += written;
            } else if (written < 0 && errno == EAGAIN) {
                pollfd ready = {m_fd, POLLOUT, 0};
                ::poll(&ready, 1, -1);
            } else if (!(written < 0 && errno == EINTR)) {
                return;
            }
        }
    }

    const int m_fd;
    const qsizetype m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QByteArray m_pending;
    qint64 m_dropped = 0;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

ConsoleOutput::ConsoleOutput(int outFd, int errorFd, qsizetype capacity)
    : m_out(std::make_unique<Channel>(outFd, capacity))
    , m_error(std::make_unique<Channel>(errorFd, capacity)) {}

ConsoleOutput::~ConsoleOutput() = default;

void ConsoleOutput::write(Stream stream, const QString& line) {
    QString text = cleaned(line);
    if (text.size() > maxLineLength) {
        text.truncate(maxLineLength);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    QByteArray bytes = text.toUtf8();
    bytes += '\n';
    (stream == Stream::out ? m_out : m_error)->put(bytes);
}

bool ConsoleOutput::flush(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool out = m_out->waitUntilWritten(deadline);
    const bool error = m_error->waitUntilWritten(deadline);
    return out && error;
}

QString ConsoleOutput::cleaned(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (kept(c.unicode()))
            result.append(c);
    return result;
}

ConsoleOutput& ConsoleOutput::process() {
    static ConsoleOutput* const output = new ConsoleOutput(STDOUT_FILENO, STDERR_FILENO);
    return *output;
}

void ConsoleOutput::takeQtMessages() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        ConsoleOutput& output = process();
        output.error(qFormatLogMessage(type, context, message));
        // Qt aborts once the handler returns: give the reason a moment to get out.
        if (type == QtFatalMsg)
            output.flush(1000);
    });
}

} // namespace somvale
