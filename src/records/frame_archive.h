#pragma once

#include "archive_item.h"
#include "archive_payload.h"
#include "records_environment.h"

#include <QList>

namespace somvale::FrameArchive {

// The number of newest frames kept.
inline constexpr int keep = 12;

// Saves the JPEG and then its JSON sidecar under a fresh stem, then prunes the folder to the newest
// `keep` stems by their time. The stem names the capture time, or one millisecond after the newest
// frame's when the clock went back, so that a new still is never the one pruned. Only names of the
// program's own form (see fileStem) count and are pruned; other files, even named like stills, are
// never touched. The folder is listed once per save. Never fails outwardly: a file error
// ends the save at that step, leaving what was written (a JPEG whose sidecar failed stays until pruning
// removes it). Runs through the environment's `write`.
void save(const ArchivePayload& payload, const RecordsEnvironment& env = {});

// The archived frames (names of the program's own form) whose sidecar reads as a JSON object, newest
// first, at most `keep`. A sidecar or picture far larger than the program writes is not read.
[[nodiscard]] QList<ArchiveItem> list(const RecordsEnvironment& env = {});

// "frame-", the capture time in whole milliseconds since 1970 (truncated toward zero), "-", and the
// first eight characters of the UUID's upper-case text.
[[nodiscard]] QString fileStem(Moment capturedAt, const QUuid& uuid);

} // namespace somvale::FrameArchive
