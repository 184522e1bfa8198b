#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <sys/stat.h>

// Reading and writing a file whole. Writing: a full disk shows as a failure instead of a cut file.
// Reading: only a regular file, opened so that opening never blocks (a named pipe in its place would
// otherwise hang the caller) and never more than a bound that suits the file (a link to /dev/zero or a
// sparse file of gigabytes would otherwise be read into memory). Shared by the preferences, the
// secrets and the records.
namespace somvale::WholeFile {

// Writes all of `bytes` to `file`, which must be open unbuffered: buffered, a failure would only
// show in a later flush. A short write is retried, and the retry then reports the reason.
[[nodiscard]] bool writeAll(QFileDevice& file, QByteArrayView bytes);

// Replaces the file at `path` with `bytes`, owner-only, through a temporary file of a fresh name
// beside it. The temporary file is synced before it is moved over the old one, and the folder after
// the move, so that a power cut leaves the old file or the new one, never an empty one. Gives the
// system's reason when anything failed; the old file then stays as it was and no temporary file is
// left. (Qt's save file syncs the file but not the folder.)
[[nodiscard]] std::optional<QString> replace(const QString& path, QByteArrayView bytes);

// The same through the named temporary file `temporaryPath`, so that a writer can tell its own
// leftovers from other files: a stale one is replaced.
[[nodiscard]] std::optional<QString> replace(const QString& path, const QString& temporaryPath,
                                             QByteArrayView bytes);

// For tests: `observer` is called with the path of every file or folder the writes above have synced,
// right after its sync; an empty function ends the observing. Not for use while writes run.
void observeSyncs(std::function<void(const QString& path)> observer);

// Why a bounded read gave no bytes.
enum class ReadProblem {
    none,
    missing,    // nothing at the path
    notRegular, // a folder, a named pipe, a device, a socket
    tooLarge,   // more than the caller's bound
    unreadable, // the system refused or failed the read
};

struct Reading {
    QByteArray bytes; // the whole file when `problem` is none
    ReadProblem problem = ReadProblem::none;
    QString reason;         // for people: why, in English (empty when none)
    std::uint32_t mode = 0; // the file's type and permission bits as the read found them
    [[nodiscard]] bool ok() const { return problem == ReadProblem::none; }
};

// A regular file opened by openRegular: `fd` is the caller's to close, `status` what fstat said of it.
// When `fd` is -1, `problem` and `error` (errno, 0 for a file that is no regular file) say why.
struct OpenedRegular {
    int fd = -1;
    struct stat status {};
    ReadProblem problem = ReadProblem::none;
    int error = 0;
};

// Opens the file at `path` for reading (`writable`: for reading and writing) only when it is a regular
// file. The open never blocks: a named pipe in its place would otherwise wait for a writer. A symbolic
// link is followed. The descriptor is left non-blocking, which changes nothing for a regular file.
[[nodiscard]] OpenedRegular openRegular(const QString& path, bool writable = false);

// Reads the regular file at `path` whole when it holds at most `maxBytes`. A symbolic link is followed,
// but what it leads to must be a regular file too. The file's size is checked before reading and the
// read stops one byte past the bound, so a file that grows meanwhile is still refused, not read whole.
[[nodiscard]] Reading readRegular(const QString& path, std::int64_t maxBytes);

// The file's last `maxBytes` at most (all of it when smaller), with the same checks for what the path
// is; `offset` receives where the returned bytes began in the file.
[[nodiscard]] Reading readRegularTail(const QString& path, std::int64_t maxBytes,
                                      std::int64_t* offset = nullptr);

} // namespace somvale::WholeFile
