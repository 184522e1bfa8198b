#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <sys/stat.h>

namespace somvale {

// One state of one file as stat() gives it: equal identities mean the same file, unchanged. A rewrite,
// an append, a file moved into its place or a change of its mode gives another.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::uint32_t mode = 0; // type and permission bits

    [[nodiscard]] static FileIdentity of(const struct stat& status);
    // Of what `path` leads to (a symbolic link is followed); none when there is nothing.
    [[nodiscard]] static std::optional<FileIdentity> ofPath(const QString& path);

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace somvale
