#pragma once

#include "core/moment.h"
#include "night_event_summary.h"
#include "records_environment.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>

#include <cstdint>
#include <optional>

namespace somvale::NightEventLog {

// The event file in the "MaskFrames" folder: one compact JSON object per line.
inline constexpr QLatin1StringView fileName{"night-events.jsonl"};

// Above this size an append compacts the file.
inline constexpr std::int64_t maxBytes = 8388608;
// When compaction has to trim by size it trims to this, so that the next compaction is about a
// megabyte of appends away instead of one append away.
inline constexpr std::int64_t compactedBytes = maxBytes - 1048576;
// Compaction keeps lines of the last 48 hours (and lines without a readable time).
inline constexpr double keepIntervalSeconds = 172800;

// Writes one event as one line, adding "time" (localISO of now) when the event has none. Creates
// folder and file as needed and compacts the file when it grows past maxBytes. Never fails outwardly:
// file errors lose at most this one line. Blocks while it writes; all file access of the log is
// serialised by one process-wide lock. Runs through the environment's `write`.
void append(QJsonObject event, const RecordsEnvironment& env = {});

// `moment` as "yyyy-MM-ddTHH:mm:ss.SSS" with the zone's offset ("Z" at zero, else ±hh:mm) in the
// environment's time zone, e.g. 2026-01-01T23:05:09.123+08:00.
[[nodiscard]] QString localISO(Moment moment, const RecordsEnvironment& env = {});

// Summaries of the last `maxLines` non-empty lines, oldest first; empty when the file is missing or
// unreadable. Reads from the end of the file.
[[nodiscard]] QList<NightEventSummary> recentSummaries(std::int64_t maxLines = 160,
                                                       const RecordsEnvironment& env = {});

// Exposed for tests and benchmarks: one line with its position, and the time a line carries.
[[nodiscard]] NightEventSummary summary(QByteArrayView line, std::int64_t index);
[[nodiscard]] std::optional<Moment> timeIn(QByteArrayView line);

// Compacts the file now, as an oversized append would (for benchmarks and tests). False on failure.
bool compact(const RecordsEnvironment& env = {});

} // namespace somvale::NightEventLog
