#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <optional>

// Writing a file whole, so that a full disk shows as a failure instead of a cut file. Shared by the
// preferences and the records.
namespace somvale::WholeFile {

// Writes all of `bytes` to `file`, which must be open unbuffered: buffered, a failure would only
// show in a later flush. A short write is retried, and the retry then reports the reason.
[[nodiscard]] bool writeAll(QFileDevice& file, QByteArrayView bytes);

// Replaces the file at `path` with `bytes`, owner-only, through a temporary file moved into place.
// Gives the system's reason when anything failed; the old file then stays as it was. (Qt's buffered
// save file would put a cut file in place, and report success, when only its own flush failed.)
[[nodiscard]] std::optional<QString> replace(const QString& path, QByteArrayView bytes);

} // namespace somvale::WholeFile
