#include "frame_archive.h"

#include "core/text.h"
#include "json_line.h"
#include "local_archive.h"
#include "time_text.h"

#include "platform/files/whole_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace somvale::FrameArchive {

namespace {

const QString jpegSuffix = QStringLiteral(".jpg");
const QString sidecarSuffix = QStringLiteral(".json");
const QString stemPrefix = QStringLiteral("frame-");
constexpr qsizetype uuidDigits = 8;

// A sidecar is a few hundred bytes and a still is re-encoded to at most 640 pixels a side; anything
// far larger in the folder is not the program's and is not read into memory.
constexpr std::int64_t maxSidecarBytes = 64 * 1024;
constexpr std::int64_t maxJpegBytes = 8 * 1024 * 1024;
// Capture times past the year 9999 are no capture times: a name that claims one is not the program's
// (and would make every new still's time overflow).
constexpr std::int64_t maxMilliseconds = 253402300799999;

// A stem of the program's own form: "frame-", the milliseconds in decimal without leading zeros, "-"
// and eight upper-case hexadecimal digits. Ordered by time, then by the UUID's digits.
struct OwnStem {
    std::int64_t ms = 0;
    QString text;
    friend bool operator<(const OwnStem& a, const OwnStem& b) {
        return a.ms != b.ms ? a.ms < b.ms : a.text < b.text;
    }
};

std::optional<OwnStem> ownStem(QStringView stem) {
    if (!stem.startsWith(stemPrefix))
        return std::nullopt;
    const QStringView rest = stem.mid(stemPrefix.size());
    const qsizetype dash = rest.size() - uuidDigits - 1;
    if (dash < 1 || rest[dash] != QLatin1Char('-') || dash > 15 || (dash > 1 && rest[0] == QLatin1Char('0')))
        return std::nullopt;
    std::int64_t ms = 0;
    for (const QChar c : rest.first(dash)) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        ms = ms * 10 + (c.unicode() - '0');
    }
    for (const QChar c : rest.last(uuidDigits)) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return std::nullopt;
    }
    if (ms > maxMilliseconds)
        return std::nullopt;
    return OwnStem{ms, stem.toString()};
}

// The distinct stems of the program's own stills in `folder` (regular files named by such a stem and
// ".jpg" or ".json"), oldest first by their time. Other names, however much they look like a still's,
// are not the program's: they neither count nor are touched. One listing, unsorted; only the
// program's own names are sorted.
std::vector<OwnStem> ownStems(const QString& folder) {
    std::set<OwnStem> stems;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.startsWith(stemPrefix))
            continue;
        QStringView stem;
        if (name.endsWith(jpegSuffix))
            stem = QStringView(name).chopped(jpegSuffix.size());
        else if (name.endsWith(sidecarSuffix))
            stem = QStringView(name).chopped(sidecarSuffix.size());
        else
            continue;
        if (std::optional<OwnStem> own = ownStem(stem))
            stems.insert(std::move(*own));
    }
    return {stems.begin(), stems.end()};
}

// The capture time's milliseconds, or one more than the newest frame's when the clock went back or
// two stills share a millisecond: a new still always names the newest stem, so pruning removes the
// oldest.
std::int64_t laterMilliseconds(const std::vector<OwnStem>& stems, Moment capturedAt) {
    const std::int64_t ms =
        std::clamp<std::int64_t>(capturedAt.microsecondsSince1970() / 1000, 0, maxMilliseconds);
    if (!stems.empty() && stems.back().ms >= ms)
        return std::min(stems.back().ms + 1, maxMilliseconds);
    return ms;
}

QString stemOf(std::int64_t ms, const QUuid& uuid) {
    return stemPrefix + QString::number(ms) + QLatin1Char('-') +
           uuid.toString(QUuid::WithoutBraces).left(uuidDigits).toUpper();
}

// `stems` is the listing taken before the save, `saved` the stem just written.
void prune(const QString& folder, std::vector<OwnStem> stems, OwnStem saved) {
    stems.insert(std::upper_bound(stems.begin(), stems.end(), saved), std::move(saved));
    stems.erase(std::unique(stems.begin(), stems.end(),
                            [](const OwnStem& a, const OwnStem& b) { return a.text == b.text; }),
                stems.end());
    const QDir dir(folder);
    for (std::size_t i = 0; i + keep < stems.size(); ++i) {
        QFile::remove(dir.filePath(stems[i].text + jpegSuffix));
        QFile::remove(dir.filePath(stems[i].text + sidecarSuffix));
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

std::optional<QByteArray> readBounded(const QString& path, std::int64_t maxBytes) {
    WholeFile::Reading reading = WholeFile::readRegular(path, maxBytes);
    if (!reading.ok())
        return std::nullopt;
    return std::move(reading.bytes);
}

std::optional<ArchiveItem> readItem(const QDir& dir, const QString& stem, Moment listedAt) {
    const std::optional<QByteArray> bytes = readBounded(dir.filePath(stem + sidecarSuffix), maxSidecarBytes);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    QString result = Text::trimmed(object.value(QLatin1StringView("result")).toString());
    if (result.isEmpty())
        result = archiveFallbackResult.toString();
    const QJsonValue capturedAt = object.value(QLatin1StringView("capturedAt"));
    const std::optional<Moment> parsed =
        capturedAt.isString() ? TimeText::parse(capturedAt.toString()) : std::nullopt;

    return ArchiveItem{stem,
                       parsed.value_or(listedAt),
                       result,
                       object.value(QLatin1StringView("reason")).toString(),
                       JsonLine::wholeNumber(object.value(QLatin1StringView("latencyMs"))),
                       readBounded(dir.filePath(stem + jpegSuffix), maxJpegBytes)};
}

} // namespace

QString fileStem(Moment capturedAt, const QUuid& uuid) {
    // Truncated toward zero, like a seconds value times 1000 converted to an integer.
    return stemOf(capturedAt.microsecondsSince1970() / 1000, uuid);
}

static void saveNow(const ArchivePayload& payload, const RecordsEnvironment& env) {
    const std::optional<QString> folder = LocalArchive::maskFramesURL(env);
    if (!folder || !LocalArchive::ensureFolder(*folder))
        return;
    const QDir dir(*folder);
    std::vector<OwnStem> stems = ownStems(*folder);
    const std::int64_t ms = laterMilliseconds(stems, payload.capturedAt);
    const QString stem = stemOf(ms, env.makeUuid ? env.makeUuid() : QUuid::createUuid());
    if (!LocalArchive::writeAtomically(dir.filePath(stem + jpegSuffix), payload.jpeg))
        return;
    if (!LocalArchive::writeAtomically(dir.filePath(stem + sidecarSuffix), sidecar(payload)))
        return; // the JPEG stays; pruning will count it
    prune(*folder, std::move(stems), OwnStem{ms, stem});
}

void save(const ArchivePayload& payload, const RecordsEnvironment& env) {
    env.write(RecordWrite::still, [payload, env] { saveNow(payload, env); });
}

QList<ArchiveItem> list(const RecordsEnvironment& env) {
    const std::optional<QString> folder = LocalArchive::maskFramesURL(env);
    if (!folder)
        return {};
    const Moment listedAt = env.now ? env.now() : RecordsEnvironment::systemNow();
    const QDir dir(*folder);
    QList<ArchiveItem> items;
    std::vector<OwnStem> stems = ownStems(*folder);
    std::reverse(stems.begin(), stems.end()); // equal times list the later stem first
    for (const OwnStem& stem : stems) {
        if (std::optional<ArchiveItem> item = readItem(dir, stem.text, listedAt))
            items.append(std::move(*item));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const ArchiveItem& a, const ArchiveItem& b) { return a.capturedAt > b.capturedAt; });
    if (items.size() > keep)
        items.resize(keep);
    return items;
}

} // namespace somvale::FrameArchive
