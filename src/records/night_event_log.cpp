#include "night_event_log.h"

#include "core/text.h"
#include "event_lines.h"
#include "json_line.h"
#include "local_archive.h"
#include "time_text.h"

#include "platform/files/file_identity.h"
#include "platform/files/whole_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace somvale::NightEventLog {

namespace {

constexpr qsizetype summaryBadPrefix = 180;
constexpr qint64 tailChunkBytes = 64 * 1024;
// The most of the file any read takes into memory: compaction keeps less than maxBytes, so older bytes
// of a file that grew far past it (a sparse file, say) are never needed.
constexpr qint64 readBoundBytes = 2 * maxBytes;

Q_LOGGING_CATEGORY(lcEventLog, "somvale.records")

// Not re-entrant: nothing that runs under it may take it again.
std::mutex& fileLock() {
    static std::mutex lock;
    return lock;
}

// One state of the log at one path: a rewrite, a foreign edit or an append changes it.
struct FileState {
    QString path;
    FileIdentity file;

    [[nodiscard]] qint64 size() const { return file.size; }
    friend bool operator==(const FileState&, const FileState&) = default;
};

FileState stateFrom(const QString& path, const struct stat& st) {
    return FileState{path, FileIdentity::of(st)};
}

std::optional<FileState> stateOf(const QString& path, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return stateFrom(path, st);
}

enum class Opened { ok, missing, notRegular, failed };

// Opens the log for `mode` only when it is a regular file, and gives in `state` the state it was
// opened in. The open never blocks (a named pipe in its place would wait for a writer, or swallow
// lines until its buffer is full), and a device such as /dev/zero, which takes every line and keeps
// none, is refused as well.
Opened openRegular(QFile& file, const QString& path, QIODevice::OpenMode mode, FileState& state) {
    const WholeFile::OpenedRegular opened = WholeFile::openRegular(path, mode.testFlag(QIODevice::WriteOnly));
    if (opened.fd < 0) {
        switch (opened.problem) {
        case WholeFile::ReadProblem::missing:
            return Opened::missing;
        case WholeFile::ReadProblem::notRegular:
            return Opened::notRegular;
        default:
            return Opened::failed;
        }
    }
    ::fcntl(opened.fd, F_SETFL, ::fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(opened.fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return Opened::failed;
    }
    state = stateFrom(path, opened.status);
    return Opened::ok;
}

// Says once per spell that the log's place holds something that is no file, so no line is kept.
// Guarded by fileLock().
void noteNotRegular(const QString& path, bool notRegular) {
    static bool reported = false;
    if (notRegular && !reported)
        qCWarning(lcEventLog).noquote()
            << QStringLiteral("the event log %1 is not a regular file: no event is kept until it is")
                   .arg(path);
    reported = notRegular;
}

std::optional<FileState> stateOf(const QString& path) {
    QFile file(path);
    FileState state;
    if (openRegular(file, path, QIODevice::ReadOnly, state) != Opened::ok)
        return std::nullopt;
    return state;
}

// The number of non-empty lines of the file as this process last wrote it. The read-back needs the
// positions of the newest lines without reading the whole file; the count is trusted only while the
// file is exactly in the state recorded here. Guarded by fileLock().
struct LineCount {
    std::optional<FileState> state;
    qint64 lines = 0;
};

LineCount& lineCount() {
    static LineCount count;
    return count;
}

void rememberLineCount(std::optional<FileState> state, qint64 lines) {
    lineCount() = {std::move(state), lines};
}

Moment nowOf(const RecordsEnvironment& env) {
    return env.now ? env.now() : RecordsEnvironment::systemNow();
}

QString filePath(const QString& folder) {
    return QDir(folder).filePath(fileName);
}

// The log's own temporary file: the whole file is written there, then moved into place. Only this
// name is ever removed as a leftover; other files named like the log are the user's.
QString temporaryPath(const QString& path) {
    return path + QStringLiteral(".tmp");
}

// The non-empty lines of `bytes`, which were read from `offset` in the file. A read that began inside
// a line leaves out its cut piece. The views point into `bytes`.
std::vector<QByteArrayView> wholeLines(QByteArrayView bytes, qint64 offset) {
    std::vector<QByteArrayView> lines = EventLines::split(bytes);
    const bool startsOnBoundary =
        offset == 0 || (!bytes.isEmpty() && bytes.front() >= 0x0A && bytes.front() <= 0x0D);
    if (!startsOnBoundary && !lines.empty())
        lines.erase(lines.begin());
    return lines;
}

// With the lock held.
bool compactLocked(const QString& folder, const RecordsEnvironment& env) {
    const QString path = filePath(folder);
    // Only the tail: the lines compaction keeps are among the newest readBoundBytes.
    std::int64_t offset = 0;
    WholeFile::Reading reading = WholeFile::readRegularTail(path, readBoundBytes, &offset);
    if (!reading.ok())
        return false;
    const std::vector<QByteArrayView> lines = wholeLines(reading.bytes, offset);
    const Moment cutoff = nowOf(env).addingSeconds(-keepIntervalSeconds);

    // Newest first: keep lines by time until the kept ones would pass the size target; everything
    // older then goes whatever its time, and the newest kept line stays however long it is. Lines
    // whose time cannot be read (no JSON, no "time", torn or invalid bytes) are kept as they are.
    std::vector<QByteArrayView> kept;
    qint64 keptBytes = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::optional<Moment> time = timeIn(*it);
        if (time && *time < cutoff)
            continue;
        const qint64 cost = it->size() + 1;
        if (!kept.empty() && keptBytes + cost > compactedBytes)
            break;
        kept.push_back(*it);
        keptBytes += cost;
    }

    QByteArray content;
    content.reserve(keptBytes);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        content.append(it->data(), it->size());
        content.append('\n');
    }
    if (!LocalArchive::writeAtomically(path, temporaryPath(path), content))
        return false;
    rememberLineCount(stateOf(path), qint64(kept.size()));
    return true;
}

// With the lock held. Appends `line` (ending in a line feed) to an existing file; gives the file's
// size afterwards, or none when the file could not be opened or written.
std::optional<qint64> appendToExisting(const QString& path, QByteArray line) {
    QFile file(path);
    FileState before;
    const Opened opened = openRegular(file, path, QIODevice::ReadWrite, before);
    noteNotRegular(path, opened == Opened::notRegular);
    if (opened != Opened::ok)
        return std::nullopt;
    if (before.size() > 0) {
        // A torn last line (crash or full disk mid-append) must not swallow this event.
        char last = 0;
        if (!file.seek(before.size() - 1) || file.read(&last, 1) != 1)
            return std::nullopt;
        if (last != '\n')
            line.prepend('\n');
    }
    if (!file.seek(before.size()))
        return std::nullopt;
    if (file.write(line) != line.size()) {
        // A full disk took part of the line: cut it off again, so that no torn line stays for good.
        file.resize(before.size());
        return std::nullopt;
    }
    const std::optional<FileState> after = stateOf(path, file.handle());
    LineCount& count = lineCount();
    if (count.state && *count.state == before)
        rememberLineCount(after, count.lines + 1);
    else
        rememberLineCount(std::nullopt, 0);
    return after ? after->size() : 0;
}

// Reads backwards from the end until `want` whole lines are in `buffer`, the start is reached or
// readBoundBytes are read. Gives the lines that are known to be whole (a line cut by the read's start
// is not among them) and whether the read reached the start of the file.
std::vector<QByteArrayView> readTail(QFile& file, qint64 size, qint64 want, QByteArray& buffer,
                                     bool& reachedStart) {
    qint64 start = size;
    for (;;) {
        const qint64 span = std::min(readBoundBytes, std::max(tailChunkBytes, 2 * (size - start)));
        const qint64 newStart = std::max<qint64>(0, size - span);
        if (!file.seek(newStart)) {
            reachedStart = false;
            return {};
        }
        // Read straight into a buffer of our own: the views returned below point into it.
        QByteArray grown(size - newStart, Qt::Uninitialized);
        const qint64 pieceBytes = start - newStart;
        if (file.read(grown.data(), pieceBytes) != pieceBytes) {
            reachedStart = false;
            return {};
        }
        std::memcpy(grown.data() + pieceBytes, buffer.constData(), size_t(buffer.size()));
        buffer = std::move(grown);
        start = newStart;

        std::vector<QByteArrayView> lines = wholeLines(buffer, start);
        if (start == 0 || qint64(lines.size()) >= want || size - start >= readBoundBytes) {
            reachedStart = start == 0;
            return lines;
        }
    }
}

} // namespace

QString localISO(Moment moment, const RecordsEnvironment& env) {
    return TimeText::local(moment, env.timeZone ? env.timeZone() : QTimeZone::utc());
}

static void appendNow(QJsonObject event, const RecordsEnvironment& env) {
    const std::lock_guard guard(fileLock());
    const std::optional<QString> folder = LocalArchive::maskFramesURL(env);
    if (!folder || !LocalArchive::ensureFolder(*folder))
        return;
    if (!event.contains(QLatin1StringView("time")))
        event.insert(QLatin1StringView("time"), localISO(nowOf(env), env));
    QByteArray line = EventLines::escapeLineBreaks(QJsonDocument(event).toJson(QJsonDocument::Compact));
    line.append('\n');

    const QString path = filePath(*folder);
    std::optional<qint64> size = appendToExisting(path, line);
    if (!size) {
        if (QFile::exists(path) || !LocalArchive::writeAtomically(path, temporaryPath(path), line))
            return;
        const std::optional<FileState> state = stateOf(path);
        rememberLineCount(state, 1);
        size = state ? state->size() : 0;
    }
    if (*size > maxBytes)
        compactLocked(*folder, env);
}

void append(QJsonObject event, const RecordsEnvironment& env) {
    env.write(RecordWrite::eventLine,
              [event = std::move(event), env]() mutable { appendNow(std::move(event), env); });
}

bool compact(const RecordsEnvironment& env) {
    const std::lock_guard guard(fileLock());
    const std::optional<QString> folder = LocalArchive::maskFramesURL(env);
    return folder && compactLocked(*folder, env);
}

QList<NightEventSummary> recentSummaries(std::int64_t maxLines, const RecordsEnvironment& env) {
    if (maxLines <= 0)
        return {};
    const std::optional<QString> folder = LocalArchive::maskFramesURL(env);
    if (!folder)
        return {};
    const QString path = filePath(*folder);

    QByteArray buffer;
    std::vector<QByteArrayView> lines;
    qint64 total = 0;
    {
        const std::lock_guard guard(fileLock());
        QFile file(path);
        FileState state;
        if (openRegular(file, path, QIODevice::ReadOnly, state) != Opened::ok)
            return {};
        bool reachedStart = false;
        lines = readTail(file, state.size(), maxLines, buffer, reachedStart);
        if (reachedStart) {
            total = qint64(lines.size());
        } else if (lineCount().state && *lineCount().state == state) {
            total = lineCount().lines;
        } else {
            // First read of a file this process did not write: count its lines once. Of a file larger
            // than any read takes (the next append compacts it), the lines count from the bound.
            if (lines.empty() && state.size() > 0 && state.size() <= readBoundBytes)
                return {}; // the tail could not be read
            QByteArray whole;
            std::vector<QByteArrayView> all =
                readTail(file, state.size(), std::numeric_limits<qint64>::max(), whole, reachedStart);
            if (!reachedStart && state.size() <= readBoundBytes)
                return {};
            total = qint64(all.size());
            rememberLineCount(state, total);
        }
    }

    const qint64 taken = std::min<qint64>(maxLines, qint64(lines.size()));
    QList<NightEventSummary> out;
    out.reserve(taken);
    const qint64 firstIndex = total - taken;
    for (qint64 i = 0; i < taken; ++i)
        out.append(summary(lines[lines.size() - taken + i], firstIndex + i));
    return out;
}

NightEventSummary summary(QByteArrayView line, std::int64_t index) {
    JsonLine::Value time, kind, vote, error, status, note;
    const bool isObject =
        JsonLine::scanObject(line, [&](const JsonLine::Value& name, const JsonLine::Value& value) {
            if (JsonLine::spells(name, QLatin1StringView("time")))
                time = value;
            else if (JsonLine::spells(name, QLatin1StringView("kind")))
                kind = value;
            else if (JsonLine::spells(name, QLatin1StringView("vote")))
                vote = value;
            else if (JsonLine::spells(name, QLatin1StringView("error")))
                error = value;
            else if (JsonLine::spells(name, QLatin1StringView("http_status")))
                status = value;
            else if (JsonLine::spells(name, QLatin1StringView("note")))
                note = value;
        });
    if (!isObject) {
        return {QStringLiteral("bad-") + QString::number(index), QString(),
                Text::prefixCharacters(QString::fromUtf8(line), summaryBadPrefix)};
    }

    const QString timeText =
        time.type == JsonLine::Value::Type::string ? JsonLine::decodeString(time) : QString();
    QString text;
    auto addPart = [&text](const QString& part) {
        if (!text.isEmpty())
            text += QStringLiteral(" \u00B7 ");
        text += part;
    };
    for (const JsonLine::Value* member : {&kind, &vote, &error}) {
        if (member->type == JsonLine::Value::Type::string && !member->raw.isEmpty())
            addPart(JsonLine::decodeString(*member));
    }
    if (const std::optional<std::int64_t> code = JsonLine::wholeNumber(status))
        addPart(QStringLiteral("HTTP ") + QString::number(*code));
    if (note.type == JsonLine::Value::Type::string && !note.raw.isEmpty())
        addPart(JsonLine::decodeString(note));
    if (text.isEmpty())
        text = QString::fromUtf8(line);
    return {QString::number(index) + QLatin1Char('-') + timeText, timeText, text};
}

std::optional<Moment> timeIn(QByteArrayView line) {
    JsonLine::Value time;
    if (!JsonLine::scanObject(line, [&](const JsonLine::Value& name, const JsonLine::Value& value) {
            if (JsonLine::spells(name, QLatin1StringView("time")))
                time = value;
        }))
        return std::nullopt;
    if (time.type != JsonLine::Value::Type::string)
        return std::nullopt;
    if (!time.hasEscapes)
        return TimeText::parse(time.raw);
    return TimeText::parse(JsonLine::decodeString(time));
}

} // namespace somvale::NightEventLog
