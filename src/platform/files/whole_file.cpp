#include "platform/files/whole_file.h"

#include "platform/files/system_reason.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace somvale::WholeFile {

bool writeAll(QFileDevice& file, QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += qsizetype(written);
    }
    return file.error() == QFileDevice::NoError;
}

namespace {

std::function<void(const QString&)>& syncObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

// fsync, reported to the observer once it succeeded.
bool sync(int fd, const QString& path) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    if (const auto& observer = syncObserver())
        observer(path);
    return true;
}

// Makes a rename in `folder` durable. Best effort: the new file is in place whatever this gives, and
// some file systems cannot sync a folder at all.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    sync(fd, folder);
    ::close(fd);
}

// Writes `bytes` to the temporary file open as `fd` (owner-only, made by the caller), syncs it, closes
// it and moves it over `path`, then syncs the folder. On failure the temporary file is removed again
// (on a full disk its space comes back at once) and the old file stays as it was.
std::optional<QString> writeAndMove(int fd, const QString& temporaryPath, const QString& path,
                                    QByteArrayView bytes) {
    const QByteArray temporaryName = QFile::encodeName(temporaryPath);
    const auto fail = [&](const QString& reason) {
        ::unlink(temporaryName.constData());
        return std::optional<QString>(reason);
    };
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    if (!writeAll(file, bytes))
        return fail(file.errorString());
    // Synced before it replaces the old file: after a power cut the name holds the old bytes or the
    // new ones, never an empty or cut file.
    if (!sync(file.handle(), temporaryPath))
        return fail(systemReason(errno));
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(systemReason(errno));
    syncFolder(QFileInfo(path).absolutePath());
    return std::nullopt;
}

} // namespace

std::optional<QString> replace(const QString& path, QByteArrayView bytes) {
    QByteArray pattern = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    // mkostemp makes the file owner-only, so it is never readable by others, not even briefly.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return systemReason(errno);
    return writeAndMove(fd, QFile::decodeName(pattern), path, bytes);
}

std::optional<QString> replace(const QString& path, const QString& temporaryPath, QByteArrayView bytes) {
    const QByteArray temporaryName = QFile::encodeName(temporaryPath);
    ::unlink(temporaryName.constData()); // a leftover of an earlier write
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemReason(errno);
    return writeAndMove(fd, temporaryPath, path, bytes);
}

void observeSyncs(std::function<void(const QString& path)> observer) {
    syncObserver() = std::move(observer);
}

namespace {

Reading failed(ReadProblem problem, QString reason) {
    Reading reading;
    reading.problem = problem;
    reading.reason = std::move(reason);
    return reading;
}

Reading systemFailure(int error) {
    // A plain file where a folder of the path should be: nothing is at the path either.
    return failed(error == ENOENT || error == ENOTDIR ? ReadProblem::missing : ReadProblem::unreadable,
                  systemReason(error));
}

// Closes the descriptor on every path out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

Reading readBounded(const QString& path, std::int64_t maxBytes, bool tail, std::int64_t* offset) {
    if (offset)
        *offset = 0;
    const OpenedRegular opened = openRegular(path);
    if (opened.problem == ReadProblem::notRegular)
        return failed(ReadProblem::notRegular, QStringLiteral("it is not a regular file"));
    if (opened.fd < 0)
        return systemFailure(opened.error);
    const Descriptor file{opened.fd};
    const struct stat& status = opened.status;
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
    bytes.resize(qsizetype(std::min<std::int64_t>(std::int64_t(status.st_size) - start, limit)) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done >= limit)
                break;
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
        done += qsizetype(got);
    }
    if (!tail && done > maxBytes)
        return failed(ReadProblem::tooLarge,
                      QStringLiteral("it holds more than the %1 bytes it may").arg(maxBytes));
    bytes.truncate(std::min<qsizetype>(done, qsizetype(maxBytes)));
    if (offset)
        *offset = start;
    Reading reading;
    reading.bytes = std::move(bytes);
    reading.mode = std::uint32_t(status.st_mode);
    return reading;
}

} // namespace

OpenedRegular openRegular(const QString& path, bool writable) {
    OpenedRegular opened;
    // O_NONBLOCK: opening a named pipe with no writer would otherwise wait for one forever.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        opened.problem = errno == ENOENT || errno == ENOTDIR ? ReadProblem::missing : ReadProblem::unreadable;
        opened.error = errno;
        return opened;
    }
    if (::fstat(fd, &opened.status) != 0) {
        opened.problem = ReadProblem::unreadable;
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(opened.status.st_mode)) {
        opened.problem = ReadProblem::notRegular;
        ::close(fd);
        return opened;
    }
    opened.fd = fd;
    return opened;
}

Reading readRegular(const QString& path, std::int64_t maxBytes) {
    return readBounded(path, maxBytes, false, nullptr);
}

Reading readRegularTail(const QString& path, std::int64_t maxBytes, std::int64_t* offset) {
    return readBounded(path, maxBytes, true, offset);
}

} // namespace somvale::WholeFile
