#include "frame_archive.h"

#include "core/text.h"
#include "json_line.h"
#include "local_archive.h"
#include "time_text.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

namespace somvale::FrameArchive {

namespace {

const QString jpegSuffix = QStringLiteral(".jpg");
const QString sidecarSuffix = QStringLiteral(".json");
const QString stemPrefix = QStringLiteral("frame-");

// The distinct stems of the names in `folder` that begin with "frame-", in ascending text order.
// A name's stem is the name without its last extension. Stray names such as frame-notes.txt count too.
QStringList frameStems(const QString& folder, QDir::Filters kinds = QDir::AllEntries) {
    const QStringList names =
        QDir(folder).entryList(kinds | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::set<QString> stems;
    for (const QString& name : names) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? name.left(dot) : name;
        if (stem.startsWith(stemPrefix))
            stems.insert(stem);
    }
    return {stems.begin(), stems.end()};
}

// The milliseconds a stem names ("frame-<ms>-…"), or none for a name of another form.
std::optional<std::int64_t> stemMilliseconds(const QString& stem) {
    const qsizetype end = stem.indexOf(QLatin1Char('-'), stemPrefix.size());
    bool ok = false;
    const std::int64_t ms = stem.mid(stemPrefix.size(), end - stemPrefix.size()).toLongLong(&ok);
    return ok && end > stemPrefix.size() ? std::optional<std::int64_t>(ms) : std::nullopt;
}

// The capture time's milliseconds, or one more than the newest frame's when the clock went back or
// two stills share a millisecond: a new still always names the newest stem, so pruning by name
// removes the oldest.
std::int64_t laterMilliseconds(const QStringList& stems, Moment capturedAt) {
    std::int64_t ms = capturedAt.microsecondsSince1970() / 1000;
    for (const QString& stem : stems) {
        if (const std::optional<std::int64_t> taken = stemMilliseconds(stem); taken && *taken >= ms)
            ms = *taken + 1;
    }
    return ms;
}

QString stemOf(std::int64_t ms, const QUuid& uuid) {
    return stemPrefix + QString::number(ms) + QLatin1Char('-') +
           uuid.toString(QUuid::WithoutBraces).left(8).toUpper();
}

void prune(const QString& folder) {
    const QStringList stems = frameStems(folder);
    const QDir dir(folder);
    for (qsizetype i = 0; i + keep < stems.size(); ++i) {
        // Only the frame's own two files; a stray name keeps its other files.
        QFile::remove(dir.filePath(stems[i] + jpegSuffix));
        QFile::remove(dir.filePath(stems[i] + sidecarSuffix));
    }
}

QByteArray sidecar(const ArchivePayload& payload) {
    QJsonObject object{
        {QStringLiteral("capturedAt"), TimeText::utc(payload.capturedAt)},
        {QStringLiteral("result"), payload.result},
        {QStringLiteral("vote"), payload.vote},
        {QStringLiteral("latencyMs"), qint64(payload.latencyMs)},
        {QStringLiteral("roundMs"), qint64(payload.roundMs)},
        {QStringLiteral("fillMode"), payload.fillMode},
        {QStringLiteral("reason"), payload.reason},
    };
    if (payload.promptTokens >= 0)
        object.insert(QStringLiteral("promptTokens"), qint64(payload.promptTokens));
    if (payload.completionTokens >= 0)
        object.insert(QStringLiteral("completionTokens"), qint64(payload.completionTokens));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<ArchiveItem> readItem(const QDir& dir, const QString& stem, Moment listedAt) {
    const std::optional<QByteArray> bytes = readWhole(dir.filePath(stem + sidecarSuffix));
    if (!bytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    QString result = Text::trimmed(object.value(QLatin1StringView("result")).toString());
    if (result.isEmpty())
        result = QStringLiteral("样张");
    const QJsonValue capturedAt = object.value(QLatin1StringView("capturedAt"));
    const std::optional<Moment> parsed =
        capturedAt.isString() ? TimeText::parse(capturedAt.toString()) : std::nullopt;

    return ArchiveItem{stem,
                       parsed.value_or(listedAt),
                       result,
                       object.value(QLatin1StringView("reason")).toString(),
                       JsonLine::wholeNumber(object.value(QLatin1StringView("latencyMs"))),
                       readWhole(dir.filePath(stem + jpegSuffix))};
}

} // namespace

QString fileStem(Moment capturedAt, const QUuid& uuid) {
    // Truncated toward zero, like a seconds value times 1000 converted to an integer.
    return stemOf(capturedAt.microsecondsSince1970() / 1000, uuid);
}

void save(const ArchivePayload& payload, const RecordsEnvironment& env) {
    const std::optional<QString> folder = LocalArchive::maskFramesURL(env);
    if (!folder || !LocalArchive::ensureFolder(*folder))
        return;
    const QDir dir(*folder);
    // Files only: a folder that happens to bear a frame's name holds no still.
    const QString stem = stemOf(laterMilliseconds(frameStems(*folder, QDir::Files), payload.capturedAt),
                                env.makeUuid ? env.makeUuid() : QUuid::createUuid());
    if (!LocalArchive::writeAtomically(dir.filePath(stem + jpegSuffix), payload.jpeg))
        return;
    if (!LocalArchive::writeAtomically(dir.filePath(stem + sidecarSuffix), sidecar(payload)))
        return; // the JPEG stays; pruning will count it
    prune(*folder);
}

QList<ArchiveItem> list(const RecordsEnvironment& env) {
    const std::optional<QString> folder = LocalArchive::maskFramesURL(env);
    if (!folder)
        return {};
    const Moment listedAt = env.now ? env.now() : RecordsEnvironment::systemNow();
    const QDir dir(*folder);
    QList<ArchiveItem> items;
    QStringList stems = frameStems(*folder);
    std::reverse(stems.begin(), stems.end()); // equal times list the later stem first
    for (const QString& stem : stems) {
        if (std::optional<ArchiveItem> item = readItem(dir, stem, listedAt))
            items.append(std::move(*item));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ArchiveItem& a, const ArchiveItem& b) { return a.capturedAt > b.capturedAt; });
    if (items.size() > keep)
        items.resize(keep);
    return items;
}

} // namespace somvale::FrameArchive
