#pragma once

#include "core/moment.h"

#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <optional>

namespace somvale {

// What a records write is, for a queue that must drop some when the disk falls behind: stills go
// first, event lines only when no still is left to drop, and a mark (a caller waiting for every write
// asked for before it) never.
enum class RecordWrite { eventLine, still, mark };

// What the frame archive and the event log take from their surroundings. The defaults are the real
// ones; tests and the controller replace single members (a temporary folder, a scheduler's clock, a
// fixed zone, predictable UUIDs).
struct RecordsEnvironment {
    // The folder under which "MaskFrames" lives; none when the platform has no data folder.
    std::function<std::optional<QString>()> baseFolder = systemBaseFolder;
    std::function<Moment()> now = systemNow;
    std::function<QTimeZone()> timeZone = systemTimeZone;
    std::function<QUuid()> makeUuid = systemUuid;
    // Where the writes run (event lines with the log's compaction, frame saves with their syncs): at
    // once by default. The program hands them to one serial queue of its own, so that no sync holds up
    // the GUI thread, and the one queue keeps them in the order they were asked for. The functions above
    // are then called on that queue's thread. A queue that falls behind may drop a still or a line.
    std::function<void(RecordWrite kind, std::function<void()> job)> write =
        [](RecordWrite, std::function<void()> job) { job(); };

    // The user's application data folder (QStandardPaths::AppDataLocation); none when it is unknown.
    [[nodiscard]] static std::optional<QString> systemBaseFolder();
    [[nodiscard]] static Moment systemNow();
    [[nodiscard]] static QTimeZone systemTimeZone();
    [[nodiscard]] static QUuid systemUuid();
};

} // namespace somvale
