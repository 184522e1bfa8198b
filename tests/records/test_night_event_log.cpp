/*
 * Tests NightEventLog on real files in a folder that RecordsFixture supplies together with a
 * settable clock and time zone. Most tests follow one path: write a prepared log, call append or
 * compact, then compare the raw bytes, or the summaries that recentSummaries reads back. The
 * helpers build lines of known size and age, since compaction depends on both: lines older than 48
 * hours go first to last, and a log that is still too big is trimmed from the top. Other tests
 * force failures, with a cap on file size, a pipe in the log's place or several threads at once,
 * and check that no line is torn.
 */
#include "platform/files/whole_file.h"
#include "records/event_lines.h"
#include "records/night_event_log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include "records_fixture.h"
#include "support/file_size_limit.h"
#include "support/test_registry.h"

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace somvale;
using somvale::test::FileSizeLimit;
using somvale::test::RecordsFixture;

namespace {

// Relative to the fixture's folder; records.path turns it into a full path.
const QString logName = u"night-events.jsonl"_qs;

// QJsonObject keeps its members sorted by name, so the order in which a test lists them does not
// matter and the bytes can be compared with what append wrote. Line feeds inside strings come out
// escaped, so the one added here is the only raw one.
QByteArray lineOf(const QJsonObject& event) {
    return QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
}

// Lines of exactly `lineBytes` bytes (line feed included), none with a time, `total` bytes in all;
// the last line takes the remainder.
QByteArray untimedFiller(qint64 total, qint64 lineBytes = 1024) {
    QByteArray out;
    out.reserve(total);
    while (total - out.size() > 0) {
        qint64 length = std::min(lineBytes, total - out.size());
        // Without this step a total of 1030 would give a line of 1024 bytes and leave 6, less than
        // the 9 bytes a line needs even when empty. Instead the last line takes all 1030.
        if (total - out.size() - length < 16 && total - out.size() - length > 0)
            length = total - out.size(); // never leave a remainder too short for a line
        // The JSON around the filling takes 9 bytes: six before it, then the closing quote, the
        // brace and the line feed. The total must therefore be 0 or at least 9.
        out += "{\"p\":\"" + QByteArray(length - 9, 'x') + "\"}\n";
    }
    return out;
}

// `count` lines with times a second apart starting at `first`, each about `padding` bytes long.
QByteArray timedLines(int count, Moment first, int padding = 200, int firstNumber = 0) {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        // The member n runs on from firstNumber, so two blocks made by separate calls can be
        // numbered as one sequence. Apart from the padding a line holds about 50 bytes of names,
        // time and punctuation.
        out += lineOf({{u"time"_qs, NightEventLog::localISO(first.addingSeconds(i))},
                       {u"n"_qs, firstNumber + i},
                       {u"pad"_qs, QString(padding, QLatin1Char('p'))}});
    }
    return out;
}

// Copies the lines out of the views, because callers pass temporaries such as the result of
// records.read, whose bytes are gone once the statement ends.
QList<QByteArray> linesOf(const QByteArray& bytes) {
    QList<QByteArray> out;
    for (QByteArrayView line : EventLines::split(bytes))
        out.append(line.toByteArray());
    return out;
}

} // namespace

// Nearly every test builds its own RecordsFixture, so no log, clock or zone carries over from one
// test or row to the next.
class TestNightEventLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstAppendCreatesOwnerOnlyFile() {
        RecordsFixture records(QTimeZone("Asia/Shanghai"));
        // 15:05:09.123 in UTC, so the +08:00 zone has to show up in both the hour and the offset
        // of the time that append adds.
        records.setNow(Moment::fromSecondsSince1970(1767279909.123)); // 23:05:09.123 in Shanghai
        NightEventLog::append({{u"kind"_qs, u"app"_qs}}, records.env);

        QCOMPARE(records.read(logName),
                 lineOf({{u"kind"_qs, u"app"_qs}, {u"time"_qs, u"2026-01-01T23:05:09.123+08:00"_qs}}));
        QCOMPARE(RecordsFixture::mode(records.folder()), 0700);
        QCOMPARE(RecordsFixture::mode(records.path(logName)), 0600);

        // The first append had to create the file, this one finds it in place. Both ways must
        // leave the mode at 0600.
        NightEventLog::append({{u"kind"_qs, u"guard"_qs}}, records.env);
        QCOMPARE(linesOf(records.read(logName)).size(), 2);
        QCOMPARE(RecordsFixture::mode(records.path(logName)), 0600);
    }

    void keepsAnyTimeItIsGiven_data() {
        QTest::addColumn<QJsonValue>("time"); // undefined: left out
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QJsonValue>("expected");
        // The fixture's clock starts at 2026-01-01T00:05:09.123Z. In New York that is five hours
        // earlier, which also moves the date back to the last day of 2025.
        QTest::newRow("missing, zone at zero") << QJsonValue(QJsonValue::Undefined) << QByteArray("UTC")
                                               << QJsonValue(u"2026-01-01T00:05:09.123Z"_qs);
        QTest::newRow("missing, zone behind")
            << QJsonValue(QJsonValue::Undefined) << QByteArray("America/New_York")
            << QJsonValue(u"2025-12-31T19:05:09.123-05:00"_qs);
        QTest::newRow("text kept as is")
            << QJsonValue(u"not a time"_qs) << QByteArray("UTC") << QJsonValue(u"not a time"_qs);
        QTest::newRow("number kept") << QJsonValue(5) << QByteArray("UTC") << QJsonValue(5);
        // A null is a member that is present, so append must not replace it with the current time
        // as it does for a missing one.
        QTest::newRow("null kept") << QJsonValue(QJsonValue::Null) << QByteArray("UTC")
                                   << QJsonValue(QJsonValue::Null);
    }
    void keepsAnyTimeItIsGiven() {
        QFETCH(QJsonValue, time);
        QFETCH(QByteArray, zone);
        QFETCH(QJsonValue, expected);
        RecordsFixture records{QTimeZone(zone)};
        QJsonObject event{{u"kind"_qs, u"cycle"_qs}};
        if (!time.isUndefined())
            event.insert(u"time"_qs, time);
        NightEventLog::append(event, records.env);
        const QJsonObject written = QJsonDocument::fromJson(records.read(logName)).object();
        QCOMPARE(written.value(u"time"_qs), expected);
        QCOMPARE(written.value(u"kind"_qs), QJsonValue(u"cycle"_qs));
    }

    void everyEventStaysOneLine() {
        RecordsFixture records;
        // Holds the characters that some readers take for a line end: U+2028, U+2029, U+0085, line
        // feed, carriage return and vertical tab. The note also goes into an array, so that nested
        // strings are covered as well as members at the top.
        const QString note = u"a\u2028b\u2029c\u0085d\ne\rf\u000Bg"_qs;
        NightEventLog::append(
            {{u"kind"_qs, u"cycle"_qs}, {u"note"_qs, note}, {u"extra"_qs, QJsonArray{note}}}, records.env);
        NightEventLog::append({{u"kind"_qs, u"app"_qs}}, records.env);

        const QByteArray bytes = records.read(logName);
        QCOMPARE(bytes.count('\n'), 2);
        // These are the UTF-8 bytes of U+2028, U+2029 and U+0085. None may stand raw in the file,
        // yet the summary below must give the note back unchanged.
        QVERIFY(!bytes.contains("\xE2\x80\xA8") && !bytes.contains("\xE2\x80\xA9") &&
                !bytes.contains("\xC2\x85"));
        QCOMPARE(linesOf(bytes).size(), 2);
        const QList<NightEventSummary> summaries = NightEventLog::recentSummaries(160, records.env);
        QCOMPARE(summaries.size(), 2);
        QCOMPARE(summaries[0].text, u"cycle · "_qs + note);
        // An id is the line's position counted from 0, a hyphen and the line's time, so the second
        // line starts with 1.
        QCOMPARE(summaries[1].id, u"1-2026-01-01T00:05:09.123Z"_qs);
    }

    void tornLastLineDoesNotSwallowTheNextEvent() {
        RecordsFixture records;
        // The file ends in the middle of its second line, without a line feed. append has to add
        // one before its own line, or the new event would be glued to the torn piece and both
        // would be unreadable.
        records.write(logName, "{\"kind\":\"a\"}\n{\"kind\":\"cyc");
        NightEventLog::append({{u"kind"_qs, u"b"_qs}, {u"time"_qs, u"t"_qs}}, records.env);
        QCOMPARE(records.read(logName),
                 QByteArray("{\"kind\":\"a\"}\n{\"kind\":\"cyc\n{\"kind\":\"b\",\"time\":\"t\"}\n"));
        const QList<NightEventSummary> summaries = NightEventLog::recentSummaries(160, records.env);
        QCOMPARE(summaries.size(), 3);
        // The torn piece still takes up position 1, so the event after it gets position 2.
        QCOMPARE(summaries[1].id, u"bad-1"_qs);
        QCOMPARE(summaries[2], (NightEventSummary{u"2-t"_qs, u"t"_qs, u"b"_qs}));
    }

    void compactsOnlyAboveTheLimit_data() {
        QTest::addColumn<qint64>("sizeAfterAppend");
        QTest::addColumn<bool>("compacted");
        QTest::newRow("exactly 8 MiB") << qint64(8388608) << false;
        QTest::newRow("one byte more") << qint64(8388609) << true;
    }
    void compactsOnlyAboveTheLimit() {
        QFETCH(qint64, sizeAfterAppend);
        QFETCH(bool, compacted);
        RecordsFixture records;
        // The event brings its own time, so append adds nothing to it and the line on disk is
        // exactly as long as the one measured here. The filler can then be sized to hit the limit
        // to the byte.
        const QJsonObject event{{u"kind"_qs, u"cycle"_qs},
                                {u"time"_qs, NightEventLog::localISO(records.now())}};
        const QByteArray line = lineOf(event);
        const QByteArray before = untimedFiller(sizeAfterAppend - line.size());
        records.write(logName, before);
        NightEventLog::append(event, records.env);

        const QByteArray after = records.read(logName);
        QVERIFY(after.endsWith(line));
        if (!compacted) {
            QCOMPARE(after, before + line);
            return;
        }
        QVERIFY(after.size() <= NightEventLog::compactedBytes);
        // The filler lines have no time and so do not go by age; size alone decides. Lines at the
        // top are 1024 bytes long, so a gap of 1024 bytes or more would mean that one line too
        // many was dropped.
        QVERIFY(after.size() > NightEventLog::compactedBytes - 1024); // trimmed from the top, whole lines
        // The result must be an unchanged tail of the old content, with nothing reordered or
        // rewritten.
        QVERIFY(QByteArray(before + line).endsWith(after));
        QCOMPARE(RecordsFixture::mode(records.path(logName)), 0600);
    }

    void compactionKeepsRecentAndUnreadableLines() {
        RecordsFixture records;
        records.setNow(
            Moment::fromSecondsSince1970(1767398400)); // 2026-01-03T00:00:00Z: cutoff 2026-01-01T00:00:00Z
        // Each of these lies before the cutoff, but some only show it when read properly. 07:59:59
        // at +08:00 is one second before midnight UTC, the escaped hyphen has to be decoded first,
        // and the nested time of 2027 must not count for the line.
        const QList<QByteArray> dropped{
            "{\"kind\":\"old\",\"time\":\"2025-12-31T23:59:59.999Z\"}",
            "{\"kind\":\"old, local\",\"time\":\"2026-01-01T07:59:59.000+08:00\"}",
            "{\"kind\":\"old, escaped\",\"time\":\"2025\\u002d01-01T00:00:00Z\"}",
            "{\"kind\":\"old, nested time "
            "ignored\",\"x\":{\"time\":\"2027-01-01T00:00:00Z\"},\"time\":\"2025-01-01T00:00:00Z\"}",
        };
        // The cutoff itself is still inside: 08:00 at +08:00 is exactly midnight UTC. A line whose
        // time cannot be read as text stays, and so does one that is not valid JSON, such as the
        // one with the FF byte, even if an old date can be seen in it.
        const QList<QByteArray> kept{
            "{\"kind\":\"at the cutoff\",\"time\":\"2026-01-01T08:00:00.000+08:00\"}",
            "{\"kind\":\"no time\"}",
            "{\"kind\":\"unreadable time\",\"time\":\"yesterday\"}",
            "{\"kind\":\"number time\",\"time\":1767225600}",
            "not json at all",
            "{\"kind\":\"bad bytes \xFF\",\"time\":\"2025-01-01T00:00:00Z\"}",
            "{\"kind\":\"future\",\"time\":\"2027-01-01T00:00:00Z\"}",
            "{\"kind\":\"torn\",\"time\":\"2025-01-0",
        };
        QByteArray file;
        // Mixes the two lists so that dropped and kept lines alternate while both last, with blank
        // lines after the dropped ones and CR LF after the kept ones.
        for (qsizetype i = 0; i < std::max(kept.size(), dropped.size()); ++i) {
            if (i < dropped.size())
                file += dropped[i] + "\n\n";
            if (i < kept.size())
                file += kept[i] + "\r\n";
        }
        records.write(logName, file);
        records.write(logName + u".tmp"_qs, "left by a failed compaction");

        QVERIFY(NightEventLog::compact(records.env));
        QCOMPARE(linesOf(records.read(logName)), kept);
        // Compaction also tidies the line ends: blank lines and carriage returns are gone and each
        // kept line ends in a single line feed.
        QCOMPARE(records.read(logName), kept.join('\n') + '\n');
        QVERIFY(!QFileInfo::exists(records.path(logName + u".tmp"_qs)));
    }

    // Every file that replaces another is synced before its move, and its folder after it, so that a
    // power cut soon after cannot leave an empty log in place of the old one.
    void replacementsAreSyncedBeforeAndAfterTheirMove_data() {
        QTest::addColumn<bool>("fresh");
        QTest::newRow("compaction") << false;
        QTest::newRow("a fresh log's first line") << true;
    }
    void replacementsAreSyncedBeforeAndAfterTheirMove() {
        QFETCH(bool, fresh);
        RecordsFixture records;
        // Recent lines, which go by neither age nor reading errors. The filler added below alone
        // reaches maxBytes, so the log is already over the limit before append writes its line and
        // a compaction must follow.
        const QByteArray old = timedLines(3, records.now().addingSeconds(-60));
        if (fresh)
            QDir().mkpath(records.folder());
        else
            records.write(logName, old + untimedFiller(NightEventLog::maxBytes));
        // Whether each sync found the new log in place already.
        const auto replaced = [&] {
            // A new QFileInfo is made for each call because one object caches what it has read
            // about the file. A fresh log counts as moved into place once it exists, a compacted
            // one once its size has dropped to the limit.
            const QFileInfo log(records.path(logName));
            return fresh ? log.exists() : log.size() <= NightEventLog::maxBytes;
        };
        QList<std::pair<QString, bool>> syncs;
        // Notes the path of a sync together with the state of the log at that moment, which shows
        // whether the move came before or after it.
        WholeFile::observeSyncs([&](const QString& path) { syncs.append({path, replaced()}); });
        NightEventLog::append({{u"kind"_qs, u"cycle"_qs}}, records.env);
        // The observer refers to local variables of this test, so it has to be removed before they
        // go out of scope.
        WholeFile::observeSyncs({});
        // The temporary file is synced while the old state is still in place, the folder when the
        // new log is there. The whole list is compared, so an additional sync would fail the test
        // too.
        const QList<std::pair<QString, bool>> expected{{records.path(logName + u".tmp"_qs), false},
                                                       {records.folder(), true}};
        QCOMPARE(syncs, expected);
        QVERIFY(replaced());
    }

    // A named pipe or a device in the log's place neither blocks nor swallows the night: the lines are
    // lost with one warning that names the file, and the read-back gives nothing.
    void aLogThatIsNoFileNeitherBlocksNorSwallowsLines_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("named pipe") << true;
        QTest::newRow("link to /dev/zero") << false;
    }
    void aLogThatIsNoFileNeitherBlocksNorSwallowsLines() {
        QFETCH(bool, pipe);
        RecordsFixture records;
        QDir().mkpath(records.folder());
        const QByteArray log = QFile::encodeName(records.path(logName));
        QVERIFY(pipe ? ::mkfifo(log.constData(), 0600) == 0
                     : QFile::link(u"/dev/zero"_qs, records.path(logName)));
        // QTest fails the test if a message announced this way does not arrive, so this line
        // demands the warning as well as hiding it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"event log .*night-events.jsonl is not a regular file"_qs));
        // With 100 bytes of padding in each line this comes to more than 200,000 bytes.
        for (int i = 0; i < 2000; ++i) // more than a pipe's buffer holds
            NightEventLog::append({{u"kind"_qs, u"cycle"_qs}, {u"pad"_qs, QString(100, QLatin1Char('p'))}},
                                  records.env);
        // Reading must not even start here: a pipe without a writer could wait forever, and
        // /dev/zero has no end.
        QVERIFY(NightEventLog::recentSummaries(160, records.env).isEmpty());
        QVERIFY(!NightEventLog::compact(records.env));
        // Once a file is back in its place, lines are kept again.
        QVERIFY(QFile::remove(records.path(logName)));
        NightEventLog::append({{u"kind"_qs, u"cycle"_qs}}, records.env);
        QCOMPARE(NightEventLog::recentSummaries(160, records.env).size(), 1);
    }

    // A sparse log of gigabytes is read only at its end: the read-back and the compaction that the
    // next append starts take the newest lines and never the whole file.
    void aHugeSparseLogIsReadOnlyAtItsEnd() {
        RecordsFixture records;
        // Creates the empty file, so that it can be opened and grown below.
        records.write(logName, QByteArray());
        {
            QFile file(records.path(logName));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Growing the file fills it with zero bytes that normally take no disk space. The line
            // feed written after them closes the zeros off as one enormous line before the timed
            // ones. The block ends before the log is read, so that QFile has closed the file and
            // passed on its buffer.
            QVERIFY(file.resize(qint64(4) * 1024 * 1024 * 1024));
            QVERIFY(file.seek(file.size()));
            file.write("\n" + timedLines(200, records.now().addingSeconds(-300)));
        }
        const QList<NightEventSummary> recent = NightEventLog::recentSummaries(160, records.env);
        QCOMPARE(recent.size(), 160);
        NightEventLog::append({{u"kind"_qs, u"cycle"_qs}}, records.env);
        const QList<QByteArray> lines = linesOf(records.read(logName));
        // The 200 timed lines and the new event remain, and the zeros are gone.
        QCOMPARE(lines.size(), 201);
        QVERIFY(lines.last().contains("\"kind\":\"cycle\""));
        // The newest 160 of 201 lines start at position 201 - 160 = 41, so positions count from
        // the top of the compacted file.
        QCOMPARE(NightEventLog::recentSummaries(160, records.env).first().id.section(u'-', 0, 0), u"41"_qs);
    }

    // Only the log's own temporary file is a leftover; the user's copies beside the log are not.
    void compactionKeepsOtherFilesNamedLikeTheLog() {
        RecordsFixture records;
        records.write(logName, timedLines(3, records.now().addingSeconds(-60)));
        // All of these start with the log's name, and one even continues the temporary file's name
        // with a tilde. A clean-up that matched by prefix or pattern would take the user's files
        // along.
        const QStringList others{logName + u".bak"_qs, logName + u".Ab12Cd"_qs, logName + u".old.gz"_qs,
                                 logName + u".tmp~"_qs};
        // A file holds its own name as content, so a changed or swapped file is noticed as well as
        // a missing one.
        for (const QString& name : others)
            records.write(name, name.toUtf8());
        records.write(logName + u".tmp"_qs, "left by a failed compaction");

        QVERIFY(NightEventLog::compact(records.env));
        for (const QString& name : others)
            QCOMPARE(records.read(name), name.toUtf8());
        QVERIFY(!QFileInfo::exists(records.path(logName + u".tmp"_qs)));
    }

    // A full disk fails the rewrite: the old log stays as it was, whole, and the next compaction on
    // a disk with room again does the work.
    void compactionOnAFullDiskLeavesTheLogWhole_data() {
        QTest::addColumn<int>("recentLines");
        QTest::addColumn<qint64>("room");
        // Twelve lines need about 3300 bytes, so a room of 1000 stops the write partway, while 0
        // stops it at the first byte. The 9000 lines need over 2 MB and run into the 1 MiB limit
        // after much has been written.
        QTest::newRow("a few recent lines, no room") << 12 << qint64(0);
        QTest::newRow("a few recent lines, a little room") << 12 << qint64(1000);
        QTest::newRow("megabytes of recent lines") << 9000 << qint64(1 << 20);
    }
    void compactionOnAFullDiskLeavesTheLogWhole() {
        QFETCH(int, recentLines);
        QFETCH(qint64, room);
        RecordsFixture records;
        const Moment now = records.now();
        // These start four days back and cover less than ten hours, so all of them are past the 48
        // hours. The recent lines end about a minute before now and continue the numbering at
        // 34000.
        const QByteArray old = timedLines(34000, now.addingSeconds(-4 * 86400), 220);
        const QByteArray recent = timedLines(recentLines, now.addingSeconds(-recentLines - 60), 220, 34000);
        QVERIFY(old.size() + recent.size() > NightEventLog::maxBytes);
        records.write(logName, old + recent);
        {
            // The limit holds as long as this object lives. The block ends before the second
            // compaction, which needs the room again.
            FileSizeLimit full(room);
            if (!full.active())
                QSKIP("cannot limit the size of written files here");
            QVERIFY(!NightEventLog::compact(records.env));
        }
        QCOMPARE(records.read(logName), old + recent);
        QCOMPARE(records.names(), QStringList{logName}); // no temporary file holds the space

        QVERIFY(NightEventLog::compact(records.env));
        QCOMPARE(records.read(logName), recent);
    }

    // The first line is written as a whole file; on a full disk it is lost whole instead of leaving a
    // torn file behind.
    void firstLineOnAFullDiskLeavesNoFile() {
        RecordsFixture records;
        // The note alone is longer than the 100 bytes allowed below, so the line cannot fit.
        const QJsonObject event{{u"kind"_qs, u"app"_qs}, {u"note"_qs, QString(300, u'n')}};
        {
            FileSizeLimit full(100);
            if (!full.active())
                QSKIP("cannot limit the size of written files here");
            NightEventLog::append(event, records.env);
        }
        // Neither the log nor a temporary file may remain, and the next append must be able to
        // start from nothing.
        QCOMPARE(records.names(), QStringList());
        NightEventLog::append(event, records.env);
        QCOMPARE(linesOf(records.read(logName)).size(), 1);
        QCOMPARE(NightEventLog::recentSummaries(160, records.env).size(), 1);
    }

    // An append that finds room for only part of its line loses the line, not the file's last line
    // ending: no torn piece stays behind to be kept by every compaction.
    void appendOnAFullDiskLeavesTheFileAsItWas() {
        RecordsFixture records;
        const QByteArray before = timedLines(3, records.now().addingSeconds(-60));
        records.write(logName, before);
        {
            // Leaves room for 40 bytes of a line that is over 300 long. The write begins and then
            // breaks off, so append has to take the written part back to restore the old content.
            FileSizeLimit full(before.size() + 40);
            if (!full.active())
                QSKIP("cannot limit the size of written files here");
            NightEventLog::append({{u"kind"_qs, u"cycle"_qs}, {u"note"_qs, QString(300, u'n')}}, records.env);
        }
        QCOMPARE(records.read(logName), before);
        NightEventLog::append({{u"kind"_qs, u"app"_qs}}, records.env);
        // The three old lines and the new one: the lost event has left no piece behind that would
        // count as a line.
        QCOMPARE(linesOf(records.read(logName)).size(), 4);
        QCOMPARE(NightEventLog::recentSummaries(160, records.env).last().text, u"app"_qs);
    }

    void compactionEdges_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        // The rows are built before the test creates its own fixture, so the times fit only
        // because a new fixture starts from the same clock.
        const Moment now = RecordsFixture().now();
        const QByteArray recent = timedLines(3, now.addingSeconds(-60));
        // 9 << 20 is 9 MiB of padding, more than the 8 MiB at which a log is compacted. The newest
        // line is kept even so, and the recent lines before it have to go because there is no room
        // beside it.
        const QByteArray huge = lineOf(
            {{u"time"_qs, NightEventLog::localISO(now)}, {u"pad"_qs, QString(9 << 20, QLatin1Char('h'))}});
        QTest::newRow("a single huge line stays alone") << recent + huge << huge;
        // Three days is past the 48 hours, so nothing is left to keep. The log must then be empty
        // but still exist, which the test checks apart from the content.
        QTest::newRow("only old lines leave an empty file")
            << timedLines(5, now.addingSeconds(-3 * 86400)) << QByteArray();
        QTest::newRow("nothing to drop rewrites the same lines") << recent << recent;
    }
    void compactionEdges() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        RecordsFixture records;
        records.write(logName, file);
        QVERIFY(NightEventLog::compact(records.env));
        QVERIFY(QFileInfo::exists(records.path(logName)));
        QCOMPARE(records.read(logName), expected);
    }

    // Two busy nights inside 48 hours keep the file at the limit; compaction must leave room for about
    // a megabyte of appends instead of rewriting 8 MiB on every append.
    void steadyStateAtTheLimitCompactsRarely() {
        RecordsFixture records;
        // The lines end 4000 seconds before now and begin 30000 before it, so none is near 48
        // hours old and size alone drives the compactions. The file starts 400 bytes below the
        // limit; an append adds a little over 300, so the second one crosses it.
        records.write(
            logName,
            timedLines(26000, records.now().addingSeconds(-30000), 300).right(NightEventLog::maxBytes - 400));
        const QJsonObject event{{u"kind"_qs, u"cycle"_qs}, {u"note"_qs, QString(250, QLatin1Char('n'))}};
        const qint64 lineBytes = lineOf(event).size() + 31; // with its time
        int compactions = 0;
        qint64 previous = QFileInfo(records.path(logName)).size();
        const int appends = int(2 * 1048576 / lineBytes) + 10; // a little over two megabytes
        for (int i = 0; i < appends; ++i) {
            // Moves the clock by one second for an append, under two hours in all, so no line
            // grows too old during the loop.
            records.setNow(records.now().addingSeconds(1));
            NightEventLog::append(event, records.env);
            const qint64 size = QFileInfo(records.path(logName)).size();
            QVERIFY(size <= NightEventLog::maxBytes);
            // Appends only make the file longer, so a smaller size means that it was compacted.
            if (size < previous)
                ++compactions;
            previous = size;
        }
        QCOMPARE(compactions, 3); // at the start, then after each megabyte
    }

    void readsBackTheNewestLines_data() {
        QTest::addColumn<qint64>("maxLines");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("firstPosition");
        // With 500 lines at positions 0 to 499, the newest 160 start at 500 - 160 = 340.
        QTest::newRow("default of 160") << qint64(160) << 160 << 340;
        QTest::newRow("more than the file holds") << qint64(1000) << 500 << 0;
        QTest::newRow("one") << qint64(1) << 1 << 499;
        QTest::newRow("none") << qint64(0) << 0 << 0;
    }
    void readsBackTheNewestLines() {
        QFETCH(qint64, maxLines);
        QFETCH(int, count);
        QFETCH(int, firstPosition);
        RecordsFixture records;
        // A file this process did not write: lines over 1 KiB, empty lines and CR LF between them.
        QByteArray file;
        // The match on n also finds 70 to 79, so eleven lines get a carriage return and two blank
        // lines after them. Blank lines must not count, or the positions of all later lines would
        // be shifted.
        for (const QByteArray& line : linesOf(timedLines(500, records.now(), 1100)))
            file += line + (line.contains("\"n\":7") ? "\r\n\n\n" : "\n");
        records.write(logName, file);

        const QList<NightEventSummary> summaries = NightEventLog::recentSummaries(maxLines, records.env);
        QCOMPARE(summaries.size(), count);
        for (int i = 0; i < count; ++i) {
            // The line at position p has a time p seconds after now, so the expected id follows
            // from the position alone.
            const QString time = NightEventLog::localISO(records.now().addingSeconds(firstPosition + i));
            QCOMPARE(summaries[i].id, QString::number(firstPosition + i) + u"-"_qs + time);
            QCOMPARE(summaries[i].time, time);
        }
    }

    void positionsFollowAppendsCompactionsAndOutsideEdits() {
        RecordsFixture records;
        const Moment start = records.now();
        // The first 100 lines are three days old and will go in the compaction below, the 400
        // after them are recent.
        records.write(logName, timedLines(100, start.addingSeconds(-3 * 86400), 1000) +
                                   timedLines(400, start, 1000, 100));
        // Returns the positions of the first and last summary, taken from the part of the id
        // before the hyphen. The list must not be empty, as first and last need an element.
        auto firstAndLast = [&](qint64 maxLines = 160) {
            const QList<NightEventSummary> summaries = NightEventLog::recentSummaries(maxLines, records.env);
            return std::pair(summaries.first().id.section(u'-', 0, 0).toInt(),
                             summaries.last().id.section(u'-', 0, 0).toInt());
        };
        // The numbers follow from the line count: 500 lines give 340 to 499, and one append moves
        // both ends up by one.
        QCOMPARE(firstAndLast(), std::pair(340, 499));

        NightEventLog::append({{u"kind"_qs, u"ours"_qs}}, records.env);
        QCOMPARE(firstAndLast(), std::pair(341, 500));

        {
            QFile file(records.path(logName)); // another writer appends two lines
            QVERIFY(file.open(QIODevice::Append));
            file.write("{\"kind\":\"theirs\"}\n\n{\"kind\":\"theirs\"}\n");
        }
        // The blank line between the two foreign lines takes no position, so both ends move by
        // two. The positions must be right although the lines did not come through append.
        QCOMPARE(firstAndLast(), std::pair(343, 502));

        QVERIFY(NightEventLog::compact(records.env)); // the 100 old lines go
        // 503 lines less the 100 old ones leave 403, so the last position is 402. The foreign
        // lines have no time and are therefore kept.
        QCOMPARE(firstAndLast(), std::pair(243, 402));
        NightEventLog::append({{u"kind"_qs, u"ours"_qs}}, records.env);
        QCOMPARE(firstAndLast(), std::pair(244, 403));
        QCOMPARE(firstAndLast(1000), std::pair(0, 403));
    }

    void readsNothingWithoutAFile() {
        RecordsFixture records;
        QVERIFY(NightEventLog::recentSummaries(160, records.env).isEmpty());
        // From here on there is no base folder at all. append has to give up quietly, and neither
        // it nor the reads may have created anything.
        records.env.baseFolder = [] { return std::optional<QString>(); };
        NightEventLog::append({{u"kind"_qs, u"app"_qs}}, records.env);
        QVERIFY(NightEventLog::recentSummaries(160, records.env).isEmpty());
        QVERIFY(QDir(records.base()).isEmpty());
    }

    void summarisesOneLine_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("text");
        // The time is used as text for the expected values and as a JSON member for the input
        // lines, so the two cannot drift apart.
        const QString t = u"2026-01-01T23:05:09.123+08:00"_qs;
        const QByteArray tj = "\"time\":\"" + t.toLatin1() + "\"";
        QTest::newRow("kind, vote and note")
            << QByteArray("{" + tj + ",\"kind\":\"cycle\",\"vote\":\"MASK_OFF\",\"note\":\"off\"}")
            << u"7-"_qs + t << t << u"cycle · MASK_OFF · off"_qs;
        // The members are listed in a different order from the expected text, which shows that the
        // text has a fixed order: kind, vote, error, status, note.
        QTest::newRow("every part") << QByteArray("{\"note\":\"n\",\"http_status\":429,\"error\":\"quota_"
                                                  "retry\",\"vote\":\"v\",\"kind\":\"k\"}")
                                    << u"7-"_qs << QString() << u"k · v · quota_retry · HTTP 429 · n"_qs;
        QTest::newRow("fractional status") << QByteArray("{\"kind\":\"cycle\",\"http_status\":429.9}")
                                           << u"7-"_qs << QString() << u"cycle · HTTP 429"_qs;
        // A status of 0 is present and gets shown; it must not be mistaken for a missing one.
        QTest::newRow("status 0") << QByteArray("{\"http_status\":0}") << u"7-"_qs << QString()
                                  << u"HTTP 0"_qs;
        QTest::newRow("status as digits in a string")
            << QByteArray("{\"kind\":\"cycle\",\"http_status\":\"429\"}") << u"7-"_qs << QString()
            << u"cycle"_qs;
        QTest::newRow("huge status") << QByteArray("{\"kind\":\"cycle\",\"http_status\":1e300}") << u"7-"_qs
                                     << QString() << u"cycle"_qs;
        // An empty kind and a vote that is no string are left out together with their separators,
        // so the text is just the note.
        QTest::newRow("empty and non-string parts")
            << QByteArray("{\"kind\":\"\",\"vote\":5,\"note\":\"n\"}") << u"7-"_qs << QString() << u"n"_qs;
        QTest::newRow("escapes resolved")
            << QByteArray("{\"kind\":\"a\\u00b7b\",\"note\":\"x\\ny\",\"time\":\"\\u0074\"}") << u"7-t"_qs
            << u"t"_qs << u"a·b · x\ny"_qs;
        // The line is a valid object but offers nothing to show, so the text is the raw line. Its
        // id keeps the normal form, while lines that are no object get an id starting with bad.
        QTest::newRow("no summary members") << QByteArray("{" + tj + ",\"a\":1}") << u"7-"_qs + t << t
                                            << QString::fromLatin1("{" + tj + ",\"a\":1}");
        QTest::newRow("time of another type")
            << QByteArray("{\"time\":5,\"kind\":\"app\"}") << u"7-"_qs << QString() << u"app"_qs;
        QTest::newRow("not JSON") << QByteArray("hello") << u"bad-7"_qs << QString() << u"hello"_qs;
        QTest::newRow("array") << QByteArray("[\"kind\"]") << u"bad-7"_qs << QString() << u"[\"kind\"]"_qs;
        QTest::newRow("invalid bytes")
            << QByteArray("{\"kind\":\"\xFF\"}") << u"bad-7"_qs << QString() << u"{\"kind\":\"\uFFFD\"}"_qs;
        // Each e is followed by a combining accent, two UTF-16 units that make one visible
        // character. Cutting at 180 characters keeps 100 + 80 of them, which is 260 units;
        // counting units would cut far too early.
        const QString longText =
            QString(100, u'口') + u"e\u0301"_qs.repeated(100); // 200 characters, 300 units
        QTest::newRow("long bad line cut to 180 characters")
            << longText.toUtf8() << u"bad-7"_qs << QString()
            << QString(100, u'口') + u"e\u0301"_qs.repeated(80);
    }
    void summarisesOneLine() {
        QFETCH(QByteArray, line);
        QFETCH(QString, id);
        QFETCH(QString, time);
        QFETCH(QString, text);
        QCOMPARE(NightEventLog::summary(line, 7), (NightEventSummary{id, time, text}));
    }

    void threadsShareTheFileSafely() {
        RecordsFixture records;
        constexpr int threads = 4;
        constexpr int perThread = 150;
        // The reader sets a flag instead of using QVERIFY, which would just return from the lambda
        // and let the test run on.
        std::atomic<bool> readerSawDisorder = false;
        std::atomic<bool> writing = true;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // The thread number is captured by value because the loop changes t while the threads
            // are running.
            workers.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i)
                    NightEventLog::append({{u"thread"_qs, t}, {u"i"_qs, i}, {u"note"_qs, QString(100, u'x')}},
                                          records.env);
            });
        }
        std::thread reader([&] {
            while (writing) {
                const QList<NightEventSummary> summaries = NightEventLog::recentSummaries(50, records.env);
                for (qsizetype i = 1; i < summaries.size(); ++i) {
                    // Positions in one result must rise by exactly one. A half-written line would
                    // show up too: its id starts with bad, which toInt turns into 0.
                    if (summaries[i].id.section(u'-', 0, 0).toInt() !=
                        summaries[i - 1].id.section(u'-', 0, 0).toInt() + 1)
                        readerSawDisorder = true;
                }
            }
        });
        // The writers are joined before the flag is cleared, so the reader keeps reading while
        // they write. The reader is joined before its result and the file are checked.
        for (std::thread& worker : workers)
            worker.join();
        writing = false;
        reader.join();
        QVERIFY(!readerSawDisorder);

        QSet<QPair<int, int>> seen;
        for (const QByteArray& line : linesOf(records.read(logName))) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            // A line that cannot be parsed gives an empty object, so a mixed or torn line fails
            // here and is printed.
            QVERIFY2(!event.isEmpty(), line.constData());
            seen.insert({event.value(u"thread"_qs).toInt(), event.value(u"i"_qs).toInt()});
        }
        // The set holds each pair of thread and number once, so it reaches 4 * 150 = 600 only if
        // no event was lost.
        QCOMPARE(seen.size(), threads * perThread);
    }
};

SOMVALE_TEST(TestNightEventLog)
#include "test_night_event_log.moc"
