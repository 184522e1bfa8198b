/*
 * Writes files through a temporary that replaces the target only after every byte is written, and
 * reads them through a descriptor with a fixed byte bound. Both public readers go through
 * readBounded and differ only in what happens to a file above the bound: one refuses it, the other
 * returns its end. Failures come back as values, either a reason string or a Reading with its
 * problem set.
 */
#include "whole_file.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace somvale::WholeFile {

bool writeAll(QFileDevice& file, QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        // Zero counts as failure too, otherwise a device that accepts nothing would keep this loop
        // running forever.
        if (written <= 0)
            return false;
        done += qsizetype(written);
    }
    return file.error() == QFileDevice::NoError;
}

std::optional<QString> replace(const QString& path, QByteArrayView bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // Applies to the temporary file, so the file is never readable by others, not even briefly.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || !writeAll(file, bytes)) {
        // Taken before the cancel, so the message belongs to the step that failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

namespace {

Reading failed(ReadProblem problem, QString reason) {
    Reading reading;
    reading.problem = problem;
    reading.reason = std::move(reason);
    return reading;
}

Reading systemFailure(int error) {
    // Only ENOENT means missing; a file that exists but may not be opened, for example, is
    // reported as unreadable.
    return failed(error == ENOENT ? ReadProblem::missing : ReadProblem::unreadable,
                  QString::fromLocal8Bit(std::strerror(error)));
}

// Closes the descriptor on every path out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// `offset` may be null; it is 0 after any failure and otherwise the position of the first returned
// byte. For a file of 1000 bytes and a bound of 300, the tail read starts at 700, while the whole
// read fails as tooLarge.
Reading readBounded(const QString& path, std::int64_t maxBytes, bool tail, std::int64_t* offset) {
    if (offset)
        *offset = 0;
    // O_NONBLOCK: opening a named pipe with no writer would otherwise wait for one forever. It changes
    // nothing for a regular file, which is all that is read below.
    Descriptor file{
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0)
        return systemFailure(errno);
    struct stat status {};
    // Asks about the open descriptor, not the path, so the checks hold for the very file read
    // below even if the path is replaced meanwhile.
    if (::fstat(file.fd, &status) != 0)
        return systemFailure(errno);
    if (!S_ISREG(status.st_mode))
        return failed(ReadProblem::notRegular, QStringLiteral("it is not a regular file"));
    std::int64_t start = 0;
    if (std::int64_t(status.st_size) > maxBytes) {
        if (!tail)
            return failed(ReadProblem::tooLarge, QStringLiteral("it holds %1 bytes, more than the %2 it may")
                                                     .arg(status.st_size)
                                                     .arg(maxBytes));
        start = std::int64_t(status.st_size) - maxBytes;
    }
    // One byte past the bound shows a file that grew since fstat.
    const std::int64_t limit = maxBytes + (tail ? 0 : 1);
    QByteArray bytes;
    // The spare byte lets a file of unchanged size reach its end without growing the buffer: 100
    // bytes get a buffer of 101, the first read fills 100 and the next returns 0.
    bytes.resize(qsizetype(std::min<std::int64_t>(std::int64_t(status.st_size) - start, limit)) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done >= limit)
                break;
            // Reached when the file gives more than fstat said. A reported size of 0 starts with 1
            // byte and grows to 4098, or to `limit` if that is smaller.
            bytes.resize(qsizetype(std::min<std::int64_t>(limit, std::int64_t(bytes.size()) * 2 + 4096)));
        }
        const ssize_t got =
            ::pread(file.fd, bytes.data() + done, size_t(bytes.size() - done), off_t(start + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return systemFailure(errno);
        }
        if (got == 0)
            break;
        // A read may return less than asked, so the loop goes on from here until the end or the
        // limit.
        done += qsizetype(got);
    }
    if (!tail && done > maxBytes)
        return failed(ReadProblem::tooLarge,
                      QStringLiteral("it holds more than the %1 bytes it may").arg(maxBytes));
    // Drops the unused end of the buffer, and in a tail read also the spare byte if the file grew.
    bytes.truncate(std::min<qsizetype>(done, qsizetype(maxBytes)));
    if (offset)
        *offset = start;
    Reading reading;
    reading.bytes = std::move(bytes);
    return reading;
}

} // namespace

Reading readRegular(const QString& path, std::int64_t maxBytes) {
    return readBounded(path, maxBytes, false, nullptr);
}

Reading readRegularTail(const QString& path, std::int64_t maxBytes, std::int64_t* offset) {
    return readBounded(path, maxBytes, true, offset);
}

} // namespace somvale::WholeFile
