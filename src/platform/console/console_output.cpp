#include "platform/console/console_output.h"

#include "core/text.h"

#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace somvale {

namespace {

bool kept(char16_t c) {
    return c == u'\n' || c == u'\t' || !Text::isControlOrFormat(c);
}

// Runs `body` on a thread that takes no quit signal and no SIGPIPE.
std::thread quietThread(std::function<void()> body) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP})
        sigaddset(&blocked, signal);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}

// Where to cut the UTF-8 `bytes` at most `limit` bytes in without splitting a character: before the
// first byte of the character that crosses the limit. Bytes that are no UTF-8 there are cut at the limit.
qsizetype characterCut(QByteArrayView bytes, qsizetype limit) {
    if (bytes.size() <= limit)
        return bytes.size();
    const auto continues = [&](qsizetype at) { return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; };
    qsizetype cut = limit;
    while (cut > 0 && limit - cut < 3 && continues(cut))
        --cut;
    return cut > 0 && !continues(cut) ? cut : limit;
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
        m_thread = quietThread([this] { run(); });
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
            QByteArray notice;
            if (m_dropped > 0)
                notice = "Somvale: " + QByteArray::number(m_dropped) + (m_dropped == 1 ? " line" : " lines") +
                         " of output dropped while the output took no more.\n";
            if (m_pending.size() + notice.size() + line.size() > m_capacity) {
                ++m_dropped;
                return;
            }
            m_pending += notice;
            m_pending += line;
            m_dropped = 0;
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

// One pipe that others write to: a thread reads it as it fills and passes it on line by line. A drain
// asks the thread to read what the pipe holds now and to pass on the unfinished last line as well.
class ConsoleOutput::Forwarder {
public:
    Forwarder(int pipe, ConsoleOutput& output, Stream stream)
        : m_pipe(pipe)
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_output(output)
        , m_stream(stream) {
        ::fcntl(m_pipe, F_SETFL, ::fcntl(m_pipe, F_GETFL) | O_NONBLOCK);
        m_thread = quietThread([this] { run(); });
    }

    ~Forwarder() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
        ::close(m_pipe);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    // Waits until what the pipe held at the call has been passed on, or until `deadline`.
    bool drain(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        const quint64 asked = ++m_asked;
        wake();
        return m_drained.wait_until(lock, deadline, [&] { return m_ended || m_done >= asked; });
    }

private:
    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    void run() {
        QByteArray pending;
        bool open = true;
        while (open) {
            pollfd ready[2] = {{m_pipe, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0 && errno != EINTR)
                break;
            quint64 asked = 0;
            if (ready[1].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto got = ::read(m_wake, &count, sizeof count);
                const std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                asked = m_asked;
            }
            open = readAvailable(pending);
            passLines(pending);
            if (asked > 0) {
                passRest(pending);
                const std::lock_guard lock(m_mutex);
                m_done = asked;
                m_drained.notify_all();
            }
        }
        passRest(pending);
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_drained.notify_all();
    }

    // Appends what the pipe holds now. False once the pipe is closed or fails.
    bool readAvailable(QByteArray& pending) const {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_pipe, buffer, sizeof buffer);
            if (got > 0)
                pending.append(buffer, got);
            else if (got == 0)
                return false;
            else if (errno == EAGAIN)
                return true;
            else if (errno != EINTR)
                return false;
        }
    }

    // Passes on every finished line, and an unfinished one that grew past a line's bound in pieces;
    // what is left is the start of a line still to come.
    void passLines(QByteArray& pending) const {
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = pending.indexOf('\n', start);
            if (end >= 0) {
                pass(QByteArrayView(pending).sliced(start, end - start));
                start = end + 1;
            } else if (pending.size() - start > maxLineBytes) {
                const qsizetype cut = characterCut(QByteArrayView(pending).sliced(start), maxLineBytes);
                pass(QByteArrayView(pending).sliced(start, cut));
                start += cut;
            } else {
                break;
            }
        }
        pending.remove(0, start);
    }

    void passRest(QByteArray& pending) const {
        if (!pending.isEmpty())
            pass(pending);
        pending.clear();
    }

    void pass(QByteArrayView line) const {
        m_output.write(m_stream, QString::fromUtf8(line));
    }

    const int m_pipe;
    const int m_wake;
    ConsoleOutput& m_output;
    const Stream m_stream;
    std::mutex m_mutex;
    std::condition_variable m_drained;
    quint64 m_asked = 0; // drains asked for
    quint64 m_done = 0;  // the last drain answered
    bool m_ended = false;
    bool m_stopping = false;
    std::thread m_thread;
};

ConsoleOutput::ConsoleOutput(int outFd, int errorFd, qsizetype capacity)
    : m_out(std::make_unique<Channel>(outFd, capacity))
    , m_error(std::make_unique<Channel>(errorFd, capacity)) {}

ConsoleOutput::~ConsoleOutput() = default;

void ConsoleOutput::write(Stream stream, const QString& line) {
    const QByteArray bytes = cleaned(line).toUtf8();
    Channel& channel = stream == Stream::out ? *m_out : *m_error;
    QByteArrayView rest(bytes);
    do {
        const qsizetype cut = characterCut(rest, maxLineBytes);
        channel.put(rest.first(cut).toByteArray() + '\n');
        rest = rest.sliced(cut);
    } while (!rest.isEmpty());
}

void ConsoleOutput::forward(int pipe, Stream stream) {
    m_forwarders.push_back(std::make_unique<Forwarder>(pipe, *this, stream));
}

bool ConsoleOutput::flush(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool forwarded = true;
    for (const auto& forwarder : m_forwarders)
        forwarded = forwarder->drain(deadline) && forwarded;
    const bool out = m_out->waitUntilWritten(deadline);
    const bool error = m_error->waitUntilWritten(deadline);
    return forwarded && out && error;
}

QString ConsoleOutput::cleaned(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (kept(c.unicode()))
            result.append(c);
    return result;
}

namespace {

// A stream of the process that other code writes to straight, without the program's writer: libraries
// print their own warnings to stderr (fontconfig, GLib under the camera, the sound server's client),
// and those writes would block the thread that makes them as surely as the program's own. The stream's
// descriptor is given a non-blocking pipe in its place; what arrives there is passed on line by line
// through the writer, and a library that writes while the pipe is full loses its line, not its thread.
struct TakenOver {
    int stream = -1; // reaches the original stream
    int pipe = -1;   // what others write to the descriptor arrives here; -1 when nothing was taken over
};

// Not called in sanitizer builds (see process()).
[[maybe_unused]] TakenOver takeOver(int fd) {
    TakenOver taken;
    taken.stream = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (taken.stream < 0) { // closed at launch: there is nothing to reach
        taken.stream = fd;
        return taken;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(taken.stream);
        taken.stream = fd;
        return taken;
    }
    if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0 || ::dup2(ends[1], fd) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(taken.stream);
        taken.stream = fd;
        return taken;
    }
    ::close(ends[1]);
    taken.pipe = ends[0];
    return taken;
}

} // namespace

ConsoleOutput& ConsoleOutput::process() {
    static ConsoleOutput* const output = [] {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers report after main has returned, when no forwarding thread may be left to pass
        // the report on: their builds keep the streams as they are.
        const TakenOver out{STDOUT_FILENO, -1};
        const TakenOver error{STDERR_FILENO, -1};
#else
        const TakenOver out = takeOver(STDOUT_FILENO);
        const TakenOver error = takeOver(STDERR_FILENO);
#endif
        auto* made = new ConsoleOutput(out.stream, error.stream);
        if (out.pipe >= 0)
            made->forward(out.pipe, Stream::out);
        if (error.pipe >= 0)
            made->forward(error.pipe, Stream::error);
        return made;
    }();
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
