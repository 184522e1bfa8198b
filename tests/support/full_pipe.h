#pragma once

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace somvale::test {

// A pipe that nobody reads and that is already full to its last byte: a write to it blocks on its first
// byte, as the output of `somvale | less` does once less stops reading. The write end is handed out
// blocking, as a program's output is; the read end is non-blocking, for `readAll`.
class FullPipe {
public:
    FullPipe() {
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            return;
        const int flags = ::fcntl(m_ends[1], F_GETFL);
        ::fcntl(m_ends[1], F_SETFL, flags | O_NONBLOCK);
        const QByteArray block(4096, 'x');
        while (::write(m_ends[1], block.constData(), size_t(block.size())) > 0) {
        }
        // A pipe with less than a block free refuses the block but takes smaller writes: fill the rest
        // byte by byte, so that not even one short line fits.
        while (::write(m_ends[1], block.constData(), 1) > 0) {
        }
        m_full = errno == EAGAIN;
        ::fcntl(m_ends[1], F_SETFL, flags);
        ::fcntl(m_ends[0], F_SETFL, ::fcntl(m_ends[0], F_GETFL) | O_NONBLOCK);
    }
    ~FullPipe() {
        for (const int end : m_ends)
            if (end >= 0)
                ::close(end);
    }
    FullPipe(const FullPipe&) = delete;
    FullPipe& operator=(const FullPipe&) = delete;

    [[nodiscard]] bool isFull() const { return m_full; }
    [[nodiscard]] int writeEnd() const { return m_ends[1]; }

    // What the pipe holds now, the filling bytes left out (no line of the tests holds an 'x').
    QByteArray readAll() {
        QByteArray read;
        char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(m_ends[0], buffer, sizeof buffer)) > 0)
            read.append(buffer, length);
        read.replace(QByteArray(1, 'x'), QByteArray());
        return read;
    }

private:
    int m_ends[2] = {-1, -1};
    bool m_full = false;
};

} // namespace somvale::test
