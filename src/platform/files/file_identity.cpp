/*
 * Reduces a stat() result to a comparable value; ofPath() runs stat() itself and hands the result
 * to of().
 */
#include "platform/files/file_identity.h"

#include <QFile>

namespace somvale {

namespace {

std::int64_t nanoseconds(const struct timespec& time) {
    // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileIdentity FileIdentity::of(const struct stat& status) {
    FileIdentity identity;
    identity.device = std::uint64_t(status.st_dev);
    identity.inode = std::uint64_t(status.st_ino);
    identity.size = std::int64_t(status.st_size);
    identity.modifiedNs = nanoseconds(status.st_mtim);
    identity.changedNs = nanoseconds(status.st_ctim);
    identity.mode = std::uint32_t(status.st_mode);
    return identity;
}

std::optional<FileIdentity> FileIdentity::ofPath(const QString& path) {
    struct stat status {};
    // Any failure of stat() gives nothing, denied access as well as a missing file.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return of(status);
}

} // namespace somvale
