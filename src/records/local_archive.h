#pragma once

#include "records_environment.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace somvale::LocalArchive {

// The data folder shared by the frame archive and the event log.
inline constexpr QLatin1StringView folderName{"MaskFrames"};

// The base folder with "MaskFrames" appended; none when there is no base folder. Creates nothing.
[[nodiscard]] std::optional<QString> maskFramesURL(const RecordsEnvironment& env = {});

// Creates `folder` (and missing parents) when it is not there; the folder itself is made owner-only,
// since it holds photographs of a sleeping person. True when the folder exists afterwards.
[[nodiscard]] bool ensureFolder(const QString& folder);

// Writes `bytes` as the whole file, owner-only, through a synced temporary file moved into place, so a
// reader never sees half a file. False on any failure, a full disk included: the old file, if any,
// then stays as it was.
[[nodiscard]] bool writeAtomically(const QString& path, QByteArrayView bytes);

// The same through the named temporary file `temporaryPath`, so that a writer can tell its own
// leftovers from other files: a stale one is replaced, and a failed write removes it again.
[[nodiscard]] bool writeAtomically(const QString& path, const QString& temporaryPath, QByteArrayView bytes);

} // namespace somvale::LocalArchive
