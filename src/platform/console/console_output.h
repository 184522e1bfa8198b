#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace somvale {

// The lines the program writes for people, on stdout and stderr. Each stream is written by a thread
// of its own from a bounded queue, so a stream that takes no more bytes (a pipe nobody reads, a
// terminal stopped with Ctrl-S) never holds up the caller: what does not fit is dropped and counted,
// and once the stream takes bytes again a line says how many were lost. Every line is cleaned of
// terminal control characters and of bidirectional overrides, since parts of it come from outside.
class ConsoleOutput {
public:
    enum class Stream { out, error };

    // Bytes a stream may hold back while it does not take them.
    static constexpr qsizetype defaultCapacity = 64 * 1024;
    // The most bytes of one line on the stream: a longer line goes out as several, each cut where a
    // character ends.
    static constexpr qsizetype maxLineBytes = 4000;

    // Writes to the two file descriptors, which it does not own. A stream whose writer is blocked
    // when this object is destroyed holds up the destructor, so tests end theirs with the reader gone
    // or drained; the program's own instance (`process()`) lives until the process ends.
    ConsoleOutput(int outFd, int errorFd, qsizetype capacity = defaultCapacity);
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // Queues `line` and a line feed; never waits for the stream.
    void write(Stream stream, const QString& line);
    void out(const QString& line) { write(Stream::out, line); }
    void error(const QString& line) { write(Stream::error, line); }

    // Passes what others write to `pipe` on to `stream`, a line at a time, from a thread of its own that
    // owns `pipe` from now on: a line that never ends goes on in pieces of at most maxLineBytes.
    void forward(int pipe, Stream stream);

    // Waits up to `timeoutMs` until both streams have taken everything queued, and first, within the
    // same time, until what the forwarded pipes held has been read and queued, an unfinished last line
    // included. False when they did not.
    bool flush(int timeoutMs);

    // `text` without control characters other than line feed and tab, and without the bidirectional
    // embedding, override and isolate characters.
    [[nodiscard]] static QString cleaned(const QString& text);

    // The program's own output on stdout and stderr, made on first use and never destroyed, so a
    // writer still blocked at exit cannot hold the process up. It also stands in for the two streams
    // themselves: what libraries write to them straight passes through it as well (see the source).
    [[nodiscard]] static ConsoleOutput& process();
    // Sends Qt's messages (qDebug … qFatal, QML's console) through `process()`, in Qt's own format.
    static void takeQtMessages();

private:
    class Channel;
    class Forwarder;
    std::unique_ptr<Channel> m_out;
    std::unique_ptr<Channel> m_error;
    // Declared after the channels, so that they stop before the channels they write to.
    std::vector<std::unique_ptr<Forwarder>> m_forwarders;
};

} // namespace somvale
