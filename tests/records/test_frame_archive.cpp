/*
 * Exercises FrameArchive on real files in a temporary folder: a save writes a .jpg and a .json
 * sidecar under one stem and prunes to twelve stills, and list() reads the sidecars back, newest
 * first. RecordsFixture supplies the folder, the clock and numbered UUIDs, so the tests can spell
 * out file names in advance. Some tests plant files by hand to probe listing and pruning apart
 * from saving. Others limit the room for writes or watch syncs through a WholeFile observer, which
 * has to be cleared before the locals it captures go out of scope.
 */
#include "platform/files/whole_file.h"
#include "records/frame_archive.h"
#include "records/local_archive.h"
#include "records/night_event_log.h"
#include "platform/tasks/serial_queue.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QTest>

#include <sys/stat.h>

#include "records_fixture.h"
#include "support/file_size_limit.h"
#include "support/test_registry.h"

using namespace somvale;
using somvale::test::FileSizeLimit;
using somvale::test::RecordsFixture;

namespace {

// The token counts are not set here and keep their defaults. The \xD8 escape ends at the j, which
// is no hex digit, so the picture is 2 + 4 + 2 = 8 bytes.
ArchivePayload payloadAt(Moment capturedAt) {
    return {capturedAt, u"口罩在位"_qs,     u"MASK_ON"_qs,   1234,
            2345,       u"REAR_AMBIENT"_qs, u"face seen"_qs, QByteArray("\xFF\xD8jpeg\xFF\xD9", 8)};
}

// Counts from 2026-01-01T00:00:00Z, so second(1) shows up in file names as 1767225601000.
Moment second(int n) {
    return Moment::fromSecondsSince1970(1767225600.0 + n);
}

// Hidden entries are left out, unlike in RecordsFixture::names(), so a test that must notice
// leftover temporary files needs that one instead.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Tests that touch the disk build their own RecordsFixture, so the UUID count starts at 1 each
// time. The n-th save therefore carries n as eight hex digits: the 13th ends in 0000000D.
class TestFrameArchive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void savesFramePairOwnerOnly() {
        RecordsFixture records;
        QVERIFY(FrameArchive::list(records.env).isEmpty()); // no folder yet
        // Listing only reads: it must not create the data folder as a side effect.
        QVERIFY(!QFileInfo::exists(records.folder()));

        ArchivePayload payload = payloadAt(records.now());
        payload.promptTokens = 812;
        // Zero is a known count and has to reach the sidecar; only a negative count is left out.
        payload.completionTokens = 0;
        FrameArchive::save(payload, records.env);

        // The fixture's starting clock in milliseconds, then the first eight hex digits of its
        // first UUID.
        const QString stem = u"frame-1767225909123-00000001"_qs;
        QCOMPARE(namesIn(records.folder()), (QStringList{stem + u".jpg"_qs, stem + u".json"_qs}));
        QCOMPARE(RecordsFixture::mode(records.folder()), 0700);
        QCOMPARE(RecordsFixture::mode(records.path(stem + u".jpg"_qs)), 0600);
        QCOMPARE(RecordsFixture::mode(records.path(stem + u".json"_qs)), 0600);
        QCOMPARE(records.read(stem + u".jpg"_qs), payload.jpeg);

        const QByteArray sidecar = records.read(stem + u".json"_qs);
        QVERIFY(sidecar.count('\n') >= 9); // pretty-printed, one member per line
        const QJsonObject expected{
            {u"capturedAt"_qs, u"2026-01-01T00:05:09.123Z"_qs},
            {u"result"_qs, payload.result},
            {u"vote"_qs, u"MASK_ON"_qs},
            {u"latencyMs"_qs, 1234},
            {u"roundMs"_qs, 2345},
            {u"fillMode"_qs, u"REAR_AMBIENT"_qs},
            {u"reason"_qs, u"face seen"_qs},
            {u"promptTokens"_qs, 812},
            {u"completionTokens"_qs, 0},
        };
        // Comparing whole objects ignores member order but fails on an extra member as well as on
        // a missing one.
        QCOMPARE(QJsonDocument::fromJson(sidecar).object(), expected);

        const QList<ArchiveItem> items = FrameArchive::list(records.env);
        QCOMPARE(items.size(), 1);
        // The time comes back through the sidecar's text, which carries milliseconds, so it is
        // compared with a whole number of milliseconds.
        QCOMPARE(items[0], (ArchiveItem{stem, Moment::fromMilliseconds(1767225909123), payload.result,
                                        payload.reason, 1234, payload.jpeg}));
    }

    void unknownTokenCountsAreLeftOut_data() {
        QTest::addColumn<qint64>("prompt");
        QTest::addColumn<qint64>("completion");
        QTest::newRow("both unknown") << qint64(-1) << qint64(-1);
        QTest::newRow("prompt only") << qint64(0) << qint64(-1);
        // -5 shows that any negative count means unknown, not just -1.
        QTest::newRow("completion only") << qint64(-5) << qint64(7);
    }
    void unknownTokenCountsAreLeftOut() {
        QFETCH(qint64, prompt);
        QFETCH(qint64, completion);
        RecordsFixture records;
        ArchivePayload payload = payloadAt(records.now());
        payload.promptTokens = prompt;
        payload.completionTokens = completion;
        FrameArchive::save(payload, records.env);
        const QJsonObject sidecar =
            QJsonDocument::fromJson(records.read(u"frame-1767225909123-00000001.json"_qs)).object();
        // An unknown count has no member at all, so a reader can tell it from a count of zero.
        QCOMPARE(sidecar.contains(u"promptTokens"_qs), prompt >= 0);
        QCOMPARE(sidecar.contains(u"completionTokens"_qs), completion >= 0);
        if (prompt >= 0)
            QCOMPARE(sidecar.value(u"promptTokens"_qs).toInteger(), prompt);
        if (completion >= 0)
            QCOMPARE(sidecar.value(u"completionTokens"_qs).toInteger(), completion);
    }

    void stemNamesCaptureTimeAndUuid_data() {
        QTest::addColumn<qint64>("capturedUs");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("expected");
        // The last 999 microseconds are cut off, not rounded up to ...124, and the lower-case UUID
        // digits become capitals.
        QTest::newRow("present day") << qint64(1767225909123999) << u"abcdef12-3456-4789-8abc-def012345678"_qs
                                     << u"frame-1767225909123-ABCDEF12"_qs;
        // -1500 µs is -1.5 ms, which becomes -1 where rounding down would give -2. The double
        // hyphen is the separator followed by the minus sign.
        QTest::newRow("before 1970 truncates toward zero")
            << qint64(-1500) << u"0000000a-0000-4000-8000-000000000000"_qs << u"frame--1-0000000A"_qs;
    }
    void stemNamesCaptureTimeAndUuid() {
        QFETCH(qint64, capturedUs);
        QFETCH(QString, uuid);
        QFETCH(QString, expected);
        QCOMPARE(FrameArchive::fileStem(Moment::fromMicroseconds(capturedUs), QUuid::fromString(uuid)),
                 expected);
    }

    // The picture and the sidecar are each synced under a temporary name before they take their own,
    // and the folder after each move.
    void aSavedFrameIsSyncedBeforeAndAfterEachMove() {
        RecordsFixture records;
        const QString stem = u"frame-1767225601000-00000001"_qs;
        QStringList syncs;
        // The observer runs at each sync and notes how many of the two final names exist at that
        // moment, which shows whether the sync came before or after a move.
        WholeFile::observeSyncs([&](const QString& path) {
            const int placed = int(QFileInfo::exists(records.path(stem + u".jpg"_qs))) +
                               int(QFileInfo::exists(records.path(stem + u".json"_qs)));
            // Five characters past the stem cover ".json" whole, and ".jpg" plus the dot that
            // follows it in the temporary name. The varying rest of that name is cut away, while
            // the shorter "MaskFrames" stays as it is.
            syncs.append(QFileInfo(path).fileName().left(stem.size() + 5) + u" "_qs +
                         QString::number(placed));
        });
        FrameArchive::save(payloadAt(second(1)), records.env);
        // The observer holds references to this function's locals, so it must be gone before they
        // are.
        WholeFile::observeSyncs({});
        const QStringList expected{stem + u".jpg. 0"_qs, u"MaskFrames 1"_qs, stem + u".json 1"_qs,
                                   u"MaskFrames 2"_qs};
        // The picture is in place and its folder synced before the sidecar is moved, so a sidecar
        // never appears ahead of its picture.
        QCOMPARE(syncs, expected);
    }

    // Handed to a queue, the writes and every sync they make run on the queue's thread, never on the
    // caller's, in the order they were asked for (event lines and frames alike).
    void writesRunWhereTheEnvironmentSays() {
        RecordsFixture records;
        SerialQueue queue(u"records"_qs);
        // The hook gets the kind of write and the job; the kind is ignored, so event lines and
        // frames share one queue. The lambda refers to the queue, so nothing may be written
        // through this environment once the queue is gone.
        records.env.write = [&queue](RecordWrite, std::function<void()> job) { queue.post(std::move(job)); };
        // Atomic because the observer runs on whichever thread does the sync, while the test
        // thread reads the counts.
        std::atomic<int> syncsHere{0};
        std::atomic<int> syncsOnQueue{0};
        QThread* const caller = QThread::currentThread();
        WholeFile::observeSyncs([&](const QString&) {
            ++(QThread::currentThread() == caller ? syncsHere : syncsOnQueue);
        });
        for (int i = 1; i <= 3; ++i) {
            NightEventLog::append(QJsonObject{{u"kind"_qs, u"cycle"_qs}, {u"note"_qs, QString::number(i)}},
                                  records.env);
            FrameArchive::save(payloadAt(second(i)), records.env);
        }
        // An empty job put last in a serial queue finishes after all earlier ones. Without this
        // wait the counts and the listing below would race with the writes, and the observer could
        // be removed too soon.
        queue.submit([] {}).waitForFinished();
        WholeFile::observeSyncs({});
        QCOMPARE(syncsHere.load(), 0);
        // Each frame makes four syncs, two files and the folder twice, so three frames make at
        // least 12. Syncs made for the event lines may come on top.
        QVERIFY(syncsOnQueue.load() >= 3 * 4);
        QCOMPARE(FrameArchive::list(records.env).size(), 3);
        const QList<NightEventSummary> lines = NightEventLog::recentSummaries(10, records.env);
        QCOMPARE(lines.size(), 3);
        // Summaries come oldest first, so line i ends with the note i + 1.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(lines.at(i).text.endsWith(QString::number(i + 1)), qPrintable(lines.at(i).text));
    }

    // Thirteen saves write 26 files; dropping the oldest pair leaves 24. Both halves must go,
    // since a picture left behind would still take a place.
    void thirteenthSaveRemovesOldestPair() {
        RecordsFixture records;
        for (int i = 1; i <= 13; ++i)
            FrameArchive::save(payloadAt(second(i)), records.env);
        const QStringList names = namesIn(records.folder());
        QCOMPARE(names.size(), 24);
        QVERIFY(!names.contains(u"frame-1767225601000-00000001.jpg"_qs));
        QVERIFY(!names.contains(u"frame-1767225601000-00000001.json"_qs));
        QVERIFY(names.contains(u"frame-1767225602000-00000002.json"_qs));

        const QList<ArchiveItem> items = FrameArchive::list(records.env);
        QCOMPARE(items.size(), 12);
        // The list runs from the newest capture to the oldest, so the second save is last now that
        // the first is gone.
        QCOMPARE(items.first().capturedAt, second(13));
        QCOMPARE(items.last().capturedAt, second(2));
    }

    // Pruning goes by the time in the file name. A still named with the set-back clock would count
    // as the oldest and be deleted by its own save, so its name takes the newest stored time plus
    // one millisecond instead.
    void stillSavedAfterTheClockWentBackSurvivesPruning() {
        RecordsFixture records;
        for (int i = 1; i <= 12; ++i)
            FrameArchive::save(payloadAt(second(3600 + i)), records.env);
        // The clock was set back an hour: the new still's time is older than every stored one.
        FrameArchive::save(payloadAt(second(13)), records.env);
        const QStringList names = namesIn(records.folder());
        QCOMPARE(names.size(), 24);
        QVERIFY(!names.contains(u"frame-1767229201000-00000001.jpg"_qs));
        // The newest stored still is second(3612), or 1767229212000, so the 13th save is named
        // 1767229212001.
        QVERIFY(names.contains(u"frame-1767229212001-0000000D.jpg"_qs));
        QVERIFY(names.contains(u"frame-1767229212001-0000000D.json"_qs));
        // Its sidecar keeps the capture time as the clock gave it.
        const QJsonObject sidecar =
            QJsonDocument::fromJson(records.read(u"frame-1767229212001-0000000D.json"_qs)).object();
        QCOMPARE(sidecar.value(u"capturedAt"_qs).toString(), u"2026-01-01T00:00:13.000Z"_qs);

        // With the clock still behind, the next still builds on the adjusted name and gets
        // ...212002. The oldest of the first batch goes in its place.
        FrameArchive::save(payloadAt(second(14)), records.env);
        QVERIFY(QFileInfo::exists(records.path(u"frame-1767229212002-0000000E.jpg"_qs)));
        QVERIFY(QFileInfo::exists(records.path(u"frame-1767229212001-0000000D.jpg"_qs)));
        QVERIFY(!QFileInfo::exists(records.path(u"frame-1767229202000-00000002.jpg"_qs)));
    }

    // All thirteen captures share one time, so each name moves one millisecond past the newest
    // stored one: the first keeps ...601000 and the 13th gets ...601012. Order then rests on the
    // time and not on the UUIDs.
    void stillsOfOneMillisecondKeepTheirSavingOrder() {
        RecordsFixture records;
        for (int i = 1; i <= 13; ++i)
            FrameArchive::save(payloadAt(second(1)), records.env);
        const QStringList names = namesIn(records.folder());
        QCOMPARE(names.size(), 24);
        QVERIFY(!names.contains(u"frame-1767225601000-00000001.jpg"_qs));
        QVERIFY(names.contains(u"frame-1767225601012-0000000D.jpg"_qs));
    }

    void jpegWithoutSidecarCountsTowardTheTwelve() {
        RecordsFixture records;
        for (int i = 1; i <= 11; ++i)
            FrameArchive::save(payloadAt(second(i)), records.env);
        // The 12th save's sidecar cannot be written: a folder stands where it would go.
        const QString orphan = u"frame-1767225612000-0000000C"_qs;
        // second(12) and the 12th UUID give this stem, so the folder blocks exactly the sidecar of
        // the next save.
        QVERIFY(QDir(records.folder()).mkdir(orphan + u".json"_qs));
        FrameArchive::save(payloadAt(second(12)), records.env);
        QVERIFY(QFileInfo::exists(records.path(orphan + u".jpg"_qs)));
        QCOMPARE(FrameArchive::list(records.env).size(), 11); // not listed, nothing pruned

        // Counting the orphan, this is the 13th still, so the first pair goes and the sidecars of
        // saves 2 to 11 and 13 remain. If only sidecars counted there would be just twelve, and
        // nothing would be pruned.
        FrameArchive::save(payloadAt(second(13)), records.env);
        QVERIFY(!QFileInfo::exists(records.path(u"frame-1767225601000-00000001.jpg"_qs)));
        QVERIFY(QFileInfo::exists(records.path(orphan + u".jpg"_qs)));
        QCOMPARE(FrameArchive::list(records.env).size(), 11); // the orphan holds one of the twelve places
    }

    // On a full disk a frame is written whole or not at all, and the archive loses none of its frames.
    void aFullDiskLeavesNoCutFrame_data() {
        QTest::addColumn<int>("jpegBytes");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<bool>("jpegStays");
        // The room applies to each written file: 4096 bytes do not fit in 1024, so the save fails
        // at the picture.
        QTest::newRow("no room for the picture") << 4096 << qint64(1024) << false;
        // The 40-byte picture fits in 64 bytes but the sidecar does not, so the save fails at its
        // second step and the picture stays alone.
        QTest::newRow("no room for the sidecar") << 40 << qint64(64) << true;
    }
    void aFullDiskLeavesNoCutFrame() {
        QFETCH(int, jpegBytes);
        QFETCH(qint64, room);
        QFETCH(bool, jpegStays);
        RecordsFixture records;
        // Filling all twelve places first means that any pruning by the failed save would cost a
        // stored frame.
        for (int i = 1; i <= 12; ++i)
            FrameArchive::save(payloadAt(second(i)), records.env);
        const QStringList before = records.names();
        ArchivePayload payload = payloadAt(second(13));
        payload.jpeg = QByteArray(jpegBytes, 'j');
        {
            // The inner block ends the limit's lifetime right after the one save it is meant for,
            // ahead of the checks.
            FileSizeLimit full(room);
            if (!full.active())
                QSKIP("cannot limit the size of written files here");
            FrameArchive::save(payload, records.env);
        }
        const QString stem = u"frame-1767225613000-0000000D"_qs;
        QStringList expected = before;
        if (jpegStays) {
            expected.append(stem + u".jpg"_qs);
            expected.sort();
            QCOMPARE(records.read(stem + u".jpg"_qs), payload.jpeg);
        }
        // names() includes hidden entries, so a temporary file left by the failed write would show
        // up here. In the sidecar case thirteen pictures remain, because a save that fails does
        // not prune.
        QCOMPARE(records.names(), expected); // nothing cut, nothing pruned
        const QList<ArchiveItem> items = FrameArchive::list(records.env);
        QCOMPARE(items.size(), 12);
        // The new frame has no sidecar and is not listed, so the oldest stored frame is still the
        // last of the twelve.
        QCOMPARE(items.last().capturedAt, second(1));
    }

    // Files the program did not write, however much they look like stills, neither count toward the
    // twelve nor are ever deleted; the night's own stills are kept.
    void strayFrameNamesNeitherCountNorAreDeleted_data() {
        // A still's name is "frame-", a time in milliseconds, a hyphen, eight upper-case hex
        // digits and .jpg or .json. The rows each depart from that form.
        QTest::addColumn<QString>("stray");
        QTest::newRow("letters") << u"frame-abc.jpg"_qs;
        QTest::newRow("past 64 bits") << u"frame-99999999999999999999.jpg"_qs;
        // This is the largest signed 64-bit number, so it parses, and only a limit on the date
        // itself can turn it down.
        QTest::newRow("past the year 9999") << u"frame-9223372036854775807-ABCDEF01.jpg"_qs;
        QTest::newRow("leading zero") << u"frame-01767225600000-ABCDEF01.jpg"_qs;
        QTest::newRow("lower-case digits") << u"frame-1767225600000-abcdef01.json"_qs;
        QTest::newRow("short uuid") << u"frame-1767225600000-ABCDEF0.jpg"_qs;
        QTest::newRow("other extension") << u"frame-1767225600000-ABCDEF01.txt"_qs;
        QTest::newRow("no time") << u"frame--ABCDEF01.jpg"_qs;
        QTest::newRow("notes") << u"frame-notes.txt"_qs;
    }
    void strayFrameNamesNeitherCountNorAreDeleted() {
        QFETCH(QString, stray);
        RecordsFixture records;
        // Twelve strays of the row's kind, each sorting before or after the stills as text.
        QStringList strays;
        // The first name is the row's own; the others get a number after "frame-", so
        // "frame-abc.jpg" becomes "frame-3-abc.jpg" for i = 3. Twelve of them would fill every
        // place if they counted, and the stills would be pushed out.
        for (int i = 0; i < 12; ++i) {
            const QString name = i == 0 ? stray
                                        : stray.left(stray.indexOf(QLatin1Char('-')) + 1) +
                                              QString::number(i) + u"-"_qs + stray.mid(6);
            strays.append(name);
            records.write(name, "not a still of this program");
        }
        records.write(u"night-events.jsonl"_qs, "{}\n");
        for (int i = 1; i <= 13; ++i)
            FrameArchive::save(payloadAt(second(i)), records.env);
        for (const QString& name : strays)
            QVERIFY2(QFileInfo::exists(records.path(name)), qPrintable(name));
        QVERIFY(QFileInfo::exists(records.path(u"night-events.jsonl"_qs)));
        // Only the oldest of the thirteen stills went.
        QVERIFY(!QFileInfo::exists(records.path(u"frame-1767225601000-00000001.jpg"_qs)));
        // Rebuilds each name from its capture time and the fixture's UUID pattern, with i as eight
        // hex digits.
        for (int i = 2; i <= 13; ++i)
            QVERIFY(QFileInfo::exists(records.path(
                FrameArchive::fileStem(second(i), QUuid::fromString(u"%1-1111-4111-8111-111111111111"_qs.arg(
                                                      i, 8, 16, QLatin1Char('0')))) +
                u".jpg"_qs)));
        const QList<ArchiveItem> items = FrameArchive::list(records.env);
        QCOMPARE(items.size(), 12);
        QCOMPARE(items.first().capturedAt, second(13));
    }

    // A board without a clock starts in 1970; once the clock is set right, its new stills are the
    // newest by time, not by the text of their names (frame-1767... sorts before frame-24000 as text).
    void stillsAfterTheClockWasSetRightAreKept() {
        RecordsFixture records;
        for (int i = 1; i <= 12; ++i)
            FrameArchive::save(payloadAt(Moment::fromSecondsSince1970(20.0 + i)), records.env);
        // Saves 13 to 15 make fifteen stills, so the three oldest by time go: 21000, 22000 and
        // 23000. Ordered as text, the new names would come first and be deleted instead.
        for (int i = 1; i <= 3; ++i)
            FrameArchive::save(payloadAt(second(i)), records.env);
        const QStringList names = namesIn(records.folder());
        QCOMPARE(names.size(), 24);
        QVERIFY(names.contains(u"frame-1767225601000-0000000D.jpg"_qs));
        QVERIFY(names.contains(u"frame-1767225603000-0000000F.json"_qs));
        QVERIFY(!names.contains(u"frame-23000-00000003.jpg"_qs));
        QVERIFY(names.contains(u"frame-24000-00000004.jpg"_qs));
        QCOMPARE(FrameArchive::list(records.env).first().capturedAt, second(3));
    }

    // Files far larger than a sidecar or a still, or that are no regular files, are not read: the
    // frame is skipped or shown without its picture.
    void oversizedOrIrregularFilesAreNotRead() {
        RecordsFixture records;
        const QString big = u"frame-1767225600000-ABCDEF01"_qs;
        const QString pipe = u"frame-1767225601000-ABCDEF02"_qs;
        const QString hugePicture = u"frame-1767225602000-ABCDEF03"_qs;
        // This write also creates the data folder, which the sparse files and the pipe below need.
        records.write(big + u".jpg"_qs, "jpeg");
        records.write(hugePicture + u".json"_qs, "{\"result\":\"ok\"}");
        records.write(pipe + u".jpg"_qs, "jpeg");
        for (const QString sparse : {big + u".json"_qs, hugePicture + u".jpg"_qs}) {
            QFile file(records.path(sparse));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(qint64(100) * 1024 * 1024)); // sparse: no space taken
        }
        // Opening a pipe for reading normally blocks until a writer appears, so a listing that
        // opened this one would hang the test instead of failing it.
        QCOMPARE(::mkfifo(QFile::encodeName(records.path(pipe + u".json"_qs)).constData(), 0600), 0);
        const QList<ArchiveItem> items = FrameArchive::list(records.env);
        // An unreadable sidecar drops the whole frame, but an unreadable picture only leaves the
        // jpeg empty, so just the frame with the huge picture is listed.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().id, hugePicture);
        QCOMPARE(items.first().result, u"ok"_qs);
        QVERIFY(!items.first().jpeg);
    }

    // Each row is one sidecar and what the listing makes of it. An unusable member falls back on
    // its own: the result to 样张, the reason to empty text, the time to the time of listing, and
    // the latency to absent. Only a sidecar that is not a JSON object hides the frame.
    void listsSidecarsLeniently_data() {
        QTest::addColumn<QByteArray>("sidecar");
        QTest::addColumn<bool>("withJpeg");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("capturedMs"); // -1: the time of listing
        QTest::addColumn<qint64>("latency");    // -1: absent

        // The escaped bytes are UTF-8 for 戴好, and the JSON \n after them is trimmed along with the
        // spaces.
        QTest::newRow("trimmed result, untrimmed reason")
            << QByteArray("{\"result\":\"  \xE6\x88\xB4\xE5\xA5\xBD \\n\",\"reason\":\" r \",\"capturedAt\":"
                          "\"2026-01-01T00:00:00.250Z\",\"latencyMs\":1200}")
            << true << true << u"戴好"_qs << u" r "_qs << qint64(1767225600250) << qint64(1200);
        QTest::newRow("nothing but an object")
            << QByteArray("{}") << true << true << u"样张"_qs << QString() << qint64(-1) << qint64(-1);
        // U+2028 is a line separator; it counts as white space, so nothing is left after trimming
        // and the default applies.
        QTest::newRow("blank result") << QByteArray("{\"result\":\" \\u2028\\t\"}") << true << true
                                      << u"样张"_qs << QString() << qint64(-1) << qint64(-1);
        QTest::newRow("non-string members")
            << QByteArray("{\"result\":5,\"reason\":[1],\"capturedAt\":1767225600}") << true << true
            << u"样张"_qs << QString() << qint64(-1) << qint64(-1);
        QTest::newRow("time without fraction")
            << QByteArray("{\"capturedAt\":\"2026-01-01T00:00:00Z\"}") << true << true << u"样张"_qs
            << QString() << qint64(1767225600000) << qint64(-1);
        QTest::newRow("unparseable time") << QByteArray("{\"capturedAt\":\"yesterday\"}") << true << true
                                          << u"样张"_qs << QString() << qint64(-1) << qint64(-1);
        QTest::newRow("fractional latency") << QByteArray("{\"latencyMs\":12.7}") << true << true
                                            << u"样张"_qs << QString() << qint64(-1) << qint64(12);
        QTest::newRow("latency as digits in a string") << QByteArray("{\"latencyMs\":\"12\"}") << true << true
                                                       << u"样张"_qs << QString() << qint64(-1) << qint64(-1);
        QTest::newRow("huge latency") << QByteArray("{\"latencyMs\":1e300}") << true << true << u"样张"_qs
                                      << QString() << qint64(-1) << qint64(-1);
        // This is 2^53 + 1, which a double cannot hold; read through a double it would come back
        // as ...992.
        QTest::newRow("large exact latency")
            << QByteArray("{\"latencyMs\":9007199254740993}") << true << true << u"样张"_qs << QString()
            << qint64(-1) << qint64(9007199254740993);
        QTest::newRow("largest latency")
            << QByteArray("{\"latencyMs\":9223372036854775807}") << true << true << u"样张"_qs << QString()
            << qint64(-1) << std::numeric_limits<qint64>::max();
        // 2^63 is one more than a qint64 can hold. It is dropped, not lowered to the largest
        // value.
        QTest::newRow("latency past the largest")
            << QByteArray("{\"latencyMs\":9223372036854775808}") << true << true << u"样张"_qs << QString()
            << qint64(-1) << qint64(-1);
        QTest::newRow("missing jpeg") << QByteArray("{\"result\":\"ok\"}") << false << true << u"ok"_qs
                                      << QString() << qint64(-1) << qint64(-1);
        QTest::newRow("array") << QByteArray("[{\"result\":\"ok\"}]") << true << false << QString()
                               << QString() << qint64(-1) << qint64(-1);
        QTest::newRow("not JSON") << QByteArray("{\"result\":") << true << false << QString() << QString()
                                  << qint64(-1) << qint64(-1);
    }
    void listsSidecarsLeniently() {
        QFETCH(QByteArray, sidecar);
        QFETCH(bool, withJpeg);
        QFETCH(bool, listed);
        QFETCH(QString, result);
        QFETCH(QString, reason);
        QFETCH(qint64, capturedMs);
        QFETCH(qint64, latency);

        RecordsFixture records;
        // This clock differs from every time in the rows, so a fallback to the time of listing
        // cannot be mistaken for a parsed one.
        records.setNow(second(5000));
        records.write(u"frame-1767225600000-ABCDEF01.json"_qs, sidecar);
        if (withJpeg)
            records.write(u"frame-1767225600000-ABCDEF01.jpg"_qs, "jpeg");
        const QList<ArchiveItem> items = FrameArchive::list(records.env);
        if (!listed) {
            QVERIFY(items.isEmpty());
            return;
        }
        QCOMPARE(items.size(), 1);
        const ArchiveItem& item = items.first();
        QCOMPARE(item.id, u"frame-1767225600000-ABCDEF01"_qs);
        QCOMPARE(item.result, result);
        QCOMPARE(item.reason, reason);
        // Without a usable capturedAt the time is the clock's, not the one in the file name, which
        // is 1767225600000 here.
        QCOMPARE(item.capturedAt, capturedMs == -1 ? records.now() : Moment::fromMilliseconds(capturedMs));
        QCOMPARE(item.latencyMs, latency == -1 ? std::nullopt : std::optional<std::int64_t>(latency));
        // A missing picture is an empty optional, distinct from a picture of zero bytes.
        QCOMPARE(item.jpeg, withJpeg ? std::optional<QByteArray>("jpeg") : std::nullopt);
    }

    void listsOnlyTheTwelveLatestByCaptureTime() {
        RecordsFixture records;
        records.setNow(second(100000));
        // Fourteen sidecars that pruning never saw, their names in another order than their times.
        for (int i = 0; i < 14; ++i) {
            // 5 and 14 share no factor, so the times 0 to 13 each come up once, out of step with
            // the names.
            const int time = (i * 5) % 14; // 0, 5, 10, 1, 6, ...
            const QByteArray sidecar = "{\"capturedAt\":\"" + isoUtc(second(time)) + "\"}";
            // The two decimal digits of i complete the eight hex digits a stem needs, as in
            // ABCDEF07. Sidecar 7, whose time would be 35 % 14 = 7, gets an empty object.
            records.write(u"frame-%1-ABCDEF%2.json"_qs.arg(1767225600000 + i).arg(i, 2, 10, QLatin1Char('0')),
                          i == 7 ? QByteArray("{}") : sidecar);
        }
        const QList<ArchiveItem> items = FrameArchive::list(records.env);
        QCOMPARE(items.size(), 12);
        QCOMPARE(items[0].id,
                 u"frame-1767225600007-ABCDEF07"_qs); // unreadable time: the time of listing, so first
        for (qsizetype i = 1; i < items.size(); ++i)
            QVERIFY(items[i - 1].capturedAt >= items[i].capturedAt);
        // The undated sidecar takes one place, which leaves eleven for the dated ones: 13 down to
        // 8 and 6 down to 2.
        QCOMPARE(items.last().capturedAt, second(2)); // 0 and 1 fell off (7 has no time)
    }

    void withoutBaseFolderNothingHappens() {
        QCOMPARE(LocalArchive::maskFramesURL(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/MaskFrames"_qs);
        RecordsFixture records;
        // With no base folder, save() has to return quietly and list() has to give nothing. The
        // temporary folder staying empty shows that no other place in it was used.
        records.env.baseFolder = [] { return std::optional<QString>(); };
        FrameArchive::save(payloadAt(records.now()), records.env);
        QVERIFY(FrameArchive::list(records.env).isEmpty());
        QVERIFY(QDir(records.base()).isEmpty());
    }

private:
    // Keeps the milliseconds so that the text has the same precision as the moment; the result is
    // plain ASCII, so Latin-1 loses nothing.
    static QByteArray isoUtc(Moment moment) {
        return QDateTime::fromMSecsSinceEpoch(moment.millisecondsSince1970(), QTimeZone::utc())
            .toString(Qt::ISODateWithMs)
            .toLatin1();
    }
};

SOMVALE_TEST(TestFrameArchive)
#include "test_frame_archive.moc"
