/*
 * Checks when the preferences store writes and what each write holds, first with a store in memory
 * that counts writes, then with JSON files in temporary folders. A plain set writes at once unless
 * a PreferencesHold is open, while a PreferencesBatch gathers changes that readers can't see until
 * it commits or its scope ends. Each write carries the whole map of values, so the number of
 * writes and the last map show whether changes were merged. The file tests open a second store on
 * the same path to see what a restart would load.
 */
#include "platform/files/preferences.h"

#include "support/file_size_limit.h"
#include "support/test_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

#include <sys/stat.h>

using namespace somvale;
using somvale::test::FileSizeLimit;

namespace {

// A file that can't be opened and an empty one both give an empty array.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the writes that reach the store and keeps what each one wrote.
class CountingPreferences final : public Preferences {
public:
    // Each entry is a full copy of the map at that write, so size() counts the writes and back()
    // is what the store would hold on disk.
    std::vector<Values> writes;

protected:
    void persist(const Values& values) override { writes.push_back(values); }
};

const QString language = QStringLiteral("guard.language");
const QString fillMode = QStringLiteral("guard.fillMode");
const QString brightness = QStringLiteral("guard.screenBrightness");
const QString torchLevel = QStringLiteral("guard.torchLevel");
const QString interval = QStringLiteral("guard.intervalSeconds");

void writeFiveSettings(PreferencesBatch& batch) {
    batch.setString(language, QStringLiteral("en"));
    batch.setString(fillMode, QStringLiteral("REAR_AMBIENT"));
    batch.setDouble(brightness, 0.4);
    batch.setDouble(torchLevel, 0.25);
    batch.setInt(interval, 7);
}

// The doubles are wrapped in std::optional, so QCOMPARE uses plain equality and not its fuzzy
// rule: 0.4 must come back from JSON exactly. A failed check here marks the test as failed but
// returns only from this helper, and the calling test runs on.
void verifyFiveSettings(const Preferences& prefs) {
    QCOMPARE(prefs.stringValue(language), std::optional<QString>(QStringLiteral("en")));
    QCOMPARE(prefs.stringValue(fillMode), std::optional<QString>(QStringLiteral("REAR_AMBIENT")));
    QCOMPARE(prefs.doubleValue(brightness), std::optional<double>(0.4));
    QCOMPARE(prefs.doubleValue(torchLevel), std::optional<double>(0.25));
    QCOMPARE(prefs.intValue(interval), std::optional<std::int64_t>(7));
}

} // namespace

class TestPreferencesBatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aBatchWritesOnceAtTheEndOfItsScope() {
        CountingPreferences prefs;
        prefs.setInt(QStringLiteral("kept"), 1);
        prefs.setInt(QStringLiteral("dropped"), 2);
        QCOMPARE(prefs.writes.size(), std::size_t(2));
        {
            PreferencesBatch batch(prefs);
            writeFiveSettings(batch);
            batch.setInt(interval, 8); // the later set of a key wins
            batch.remove(QStringLiteral("dropped"));
            batch.remove(QStringLiteral("never there"));
            QVERIFY(!prefs.contains(language)); // nothing is visible before the write
            QCOMPARE(prefs.writes.size(), std::size_t(2));
        }
        // Eight calls on the batch add one write to the two from the plain sets. Its map has six
        // keys: "kept" and the five settings, with "dropped" gone.
        QCOMPARE(prefs.writes.size(), std::size_t(3));
        QCOMPARE(prefs.intValue(interval), std::optional<std::int64_t>(8));
        QVERIFY(!prefs.contains(QStringLiteral("dropped")));
        QCOMPARE(prefs.intValue(QStringLiteral("kept")), std::optional<std::int64_t>(1));
        // The one write holds everything at once.
        QCOMPARE(prefs.writes.back().size(), std::size_t(6));
        QVERIFY(!prefs.writes.back().count(QStringLiteral("dropped")));
    }

    void commitWritesAndTheBatchCanBeUsedAgain() {
        CountingPreferences prefs;
        // Declared after the store, so it is destroyed first. Its destructor still runs after the
        // explicit commits and finds nothing gathered.
        PreferencesBatch batch(prefs);
        writeFiveSettings(batch);
        batch.commit();
        QCOMPARE(prefs.writes.size(), std::size_t(1));
        verifyFiveSettings(prefs);
        batch.commit(); // nothing gathered since: no write
        QCOMPARE(prefs.writes.size(), std::size_t(1));
        batch.setInt(QStringLiteral("round"), 3);
        batch.commit();
        QCOMPARE(prefs.writes.size(), std::size_t(2));
        QCOMPARE(prefs.intValue(QStringLiteral("round")), std::optional<std::int64_t>(3));
    }

    void emptyOrDiscardedBatchesWriteNothing() {
        CountingPreferences prefs;
        { PreferencesBatch batch(prefs); }
        {
            PreferencesBatch batch(prefs);
            batch.remove(QStringLiteral("absent")); // removing what is not there changes nothing
        }
        {
            PreferencesBatch batch(prefs);
            writeFiveSettings(batch);
            // Drops the five values before the destructor runs a moment later. Without this the
            // end of the scope would write them, as in the first test.
            batch.discard();
        }
        QVERIFY(prefs.writes.empty());
        // The values in memory must be untouched as well, which the count of writes alone would
        // not show.
        QVERIFY(prefs.keys().isEmpty());
    }

    void aBatchLeftByAnExceptionChangesNothing() {
        CountingPreferences prefs;
        // Gives the store a value the batch would change: 5 must survive where the abandoned batch
        // had gathered 7.
        prefs.setInt(interval, 5);
        try {
            PreferencesBatch batch(prefs);
            writeFiveSettings(batch);
            throw std::runtime_error("half way");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(prefs.writes.size(), std::size_t(1));
        QCOMPARE(prefs.intValue(interval), std::optional<std::int64_t>(5));
        QVERIFY(!prefs.contains(language));

        // A batch made while another exception is already in flight still writes when it ends normally.
        try {
            // Its destructor runs while "outer" is unwinding the stack, and the batch inside it
            // begins and ends normally. A batch that only asked whether some exception is in
            // flight would wrongly drop its values here; what counts is whether one was thrown
            // since the batch was made.
            struct WritesWhileUnwinding {
                Preferences& prefs;
                ~WritesWhileUnwinding() {
                    PreferencesBatch batch(prefs);
                    writeFiveSettings(batch);
                }
            } guard{prefs};
            throw std::runtime_error("outer");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(prefs.writes.size(), std::size_t(2));
        verifyFiveSettings(prefs);
    }

    void singleSetsStillWriteThroughAtOnce() {
        CountingPreferences prefs;
        prefs.setDouble(brightness, 0.5);
        QCOMPARE(prefs.writes.size(), std::size_t(1));
        QCOMPARE(prefs.writes.back().at(brightness), PreferenceValue(0.5));
        // Removing a key that is there is a change like a set, so it writes at once, here an empty
        // map.
        prefs.remove(brightness);
        QCOMPARE(prefs.writes.size(), std::size_t(2));
        QVERIFY(prefs.writes.back().empty());
    }

    // Holds keep plain sets back until the last of them ends: one write for all; readers see every
    // change at once, a batch or writeHeld() writes at once, and a set that changes nothing writes
    // nothing at all.
    void holdsWriteOnceWhenTheLastEnds() {
        CountingPreferences prefs;
        prefs.setInt(interval, 8);
        // The same value again is no change, so the count stays at one.
        prefs.setInt(interval, 8);
        QCOMPARE(prefs.writes.size(), std::size_t(1));
        {
            PreferencesHold round(prefs);
            {
                // A nested hold. When it ends the outer one is still open, so its two sets stay
                // unwritten.
                PreferencesHold step(prefs);
                prefs.setString(language, QStringLiteral("en"));
                prefs.setInt(interval, 7);
            }
            prefs.remove(interval);
            // Unlike values in a batch, held ones are readable straight away, although the count
            // of writes has not moved.
            QCOMPARE(prefs.stringValue(language), std::optional<QString>(QStringLiteral("en")));
            QCOMPARE(prefs.writes.size(), std::size_t(1));
        }
        QCOMPARE(prefs.writes.size(), std::size_t(2));
        // The interval was set to 7 and then removed within the hold, so the single write holds
        // just the language.
        QCOMPARE(prefs.writes.back().size(), std::size_t(1));
        {
            PreferencesHold round(prefs);
            prefs.setInt(QStringLiteral("round"), 1);
            {
                // The batch ends inside the hold and must not wait for it. As a write carries the
                // whole map, the held "round" goes to the store too.
                PreferencesBatch user(prefs);
                user.setString(fillMode, QStringLiteral("REAR_AMBIENT"));
            }
            QCOMPARE(prefs.writes.size(), std::size_t(3)); // at once, the held change with it
            QCOMPARE(prefs.writes.back().count(QStringLiteral("round")), std::size_t(1));
            prefs.setInt(QStringLiteral("round"), 2);
            // Writes what is held without ending the hold. That makes the fourth write, and the
            // end of the scope then adds none.
            prefs.writeHeld();
            QCOMPARE(prefs.writes.size(), std::size_t(4));
        }
        QCOMPARE(prefs.writes.size(), std::size_t(4)); // nothing left to write
    }

    // What a hold keeps back reaches the file when the store goes first, and a hold that outlives its
    // store does nothing.
    void heldChangesReachTheFileWhenTheStoreEnds() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        auto prefs = std::make_unique<JsonFilePreferences>(path);
        auto hold = std::make_unique<PreferencesHold>(*prefs);
        prefs->setString(language, QStringLiteral("en"));
        // Shows that the set was really held. Otherwise the file would exist already and the rest
        // would prove nothing about the store's destructor.
        QVERIFY(!QFile::exists(path));
        // The order matters: the store goes first and must write what is held, then the hold ends
        // and must not touch the destroyed store.
        prefs.reset();
        hold.reset();
        QCOMPARE(JsonFilePreferences(path).stringValue(language),
                 std::optional<QString>(QStringLiteral("en")));
    }

    void aFileBatchSurvivesARestart() {
        QTemporaryDir dir;
        // The cfg folder does not exist yet, so the first write also has to create it.
        const QString path = dir.filePath(QStringLiteral("cfg/preferences.json"));
        {
            JsonFilePreferences prefs(path);
            prefs.setString(QStringLiteral("other"), QStringLiteral("stays"));
            // Declared after the store in the same block, so it is destroyed first and can still
            // write through it.
            PreferencesBatch batch(prefs);
            writeFiveSettings(batch);
        }
        JsonFilePreferences again(path);
        verifyFiveSettings(again);
        QCOMPARE(again.stringValue(QStringLiteral("other")), std::optional<QString>(QStringLiteral("stays")));
    }

    void aBatchWhoseWriteFailsKeepsItsValuesForTheNextWrite() {
        QTemporaryDir dir;
        // The folder the file should live in is taken by a plain file, so no write can succeed.
        const QString blocker = dir.filePath(QStringLiteral("cfg"));
        QFile block(blocker);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.close();
        const QString path = blocker + QStringLiteral("/preferences.json");
        JsonFilePreferences prefs(path);
        {
            // The failed write at the end of this scope must not throw, nor take the values back
            // out of memory.
            PreferencesBatch batch(prefs);
            writeFiveSettings(batch);
        }
        verifyFiveSettings(prefs); // still in use for this run
        QVERIFY(!QFile::exists(path));

        // With the plain file gone the folder can be made. One unrelated set is then enough to
        // store the five earlier values, since the whole map is written.
        QVERIFY(QFile::remove(blocker));
        prefs.setBool(QStringLiteral("later"), true);
        JsonFilePreferences again(path);
        verifyFiveSettings(again);
        QCOMPARE(again.boolValue(QStringLiteral("later")), std::optional<bool>(true));
    }

    // What stands at the path is read only when it is a regular file of a preferences file's size,
    // without blocking; anything else starts empty with a warning that names the file and why. A file
    // that may still hold the device id is never replaced by one without it.
    void oddStoredFilesStartEmptyAndKeepTheDeviceId_data() {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("corruptExists");
        QTest::addColumn<bool>("storedKept"); // the file at the path is left as it was
        QTest::addColumn<QString>("device");  // the device id after the launch, empty: none
        // Matched as a regular expression, which lets a row skip over the folder part of the
        // copy's path with .* instead of spelling it out.
        QTest::addColumn<QString>("warning");
        QTest::newRow("named pipe") << QByteArray("fifo") << false << false << QString()
                                    << u"preferences.json is not used: it is not a regular file"_qs;
        QTest::newRow("link to /dev/zero") << QByteArray("zero") << true << false << QString()
                                           << u"preferences.json is not used: it is not a regular file"_qs;
        // 4 * 1024 * 1024 * 1024 is the 4294967296 in the warning. The oversized file is left in
        // place even when a setting is changed later.
        QTest::newRow("sparse 4 GiB") << QByteArray("sparse") << false << true << QString()
                                      << u"preferences.json is not used: it holds 4294967296 bytes"_qs;
        QTest::newRow("damaged, device id readable")
            << QByteArray("damaged-with-id") << false << false << u"DEV-\"1\""_qs
            << u"preferences.json is damaged; starting empty, the damaged file kept as .*corrupt, the "
               "device id kept"_qs;
        // The name for the damaged copy is taken, but the id was read and goes into the new file,
        // so the stored file may be replaced.
        QTest::newRow("damaged, device id readable, an earlier copy kept")
            << QByteArray("damaged-with-id") << true << false << u"DEV-\"1\""_qs
            << u"preferences.json is damaged; starting empty, the device id kept"_qs;
        // No id could be read and the name for a copy is taken, so replacing the file would lose
        // its content for good. The later set has to leave it alone.
        QTest::newRow("damaged, no device id, an earlier copy kept")
            << QByteArray("damaged") << true << true << QString()
            << u"preferences.json is damaged; it is left as it is"_qs;
    }
    void oddStoredFilesStartEmptyAndKeepTheDeviceId() {
        QFETCH(QByteArray, kind);
        QFETCH(bool, corruptExists);
        QFETCH(bool, storedKept);
        QFETCH(QString, device);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        const QString aside = path + QStringLiteral(".corrupt");
        // Holds a different device id. The rows that expect another id or none also show that the
        // id is not taken from this earlier copy.
        const QByteArray earlier = "{\"tirra.relay.device\": \"OLDER\"";
        if (corruptExists) {
            QFile file(aside);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The damaged texts are cut off in the middle of an object. The one with an id has a
            // space before the colon and escaped quotes, so reading it must allow for both and
            // give DEV-"1". Its language is just as readable, yet the store must start without it.
            if (kind == "sparse")
                QVERIFY(file.resize(qint64(4) * 1024 * 1024 * 1024));
            else if (kind == "damaged-with-id")
                file.write("{\"guard.language\": \"en\", \"tirra.relay.device\" : \"DEV-\\\"1\\\"\", \"x\":");
            else
                file.write("{\"guard.language\": ");
        }
        // Taken before the store is made, since the store may move or replace the file. The order
        // of the conditions matters: reading the pipe could block and /dev/zero never ends, so
        // neither is opened, and the size check keeps the sparse file out of memory.
        const QFileInfo before(path);
        const QByteArray stored = before.isFile() && before.size() < 1024 ? contentsOf(path) : QByteArray();
        // Has to come before the constructor, which gives the warning. QTest fails the test if the
        // expected message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        JsonFilePreferences prefs(path);
        QVERIFY(!prefs.contains(language));
        QCOMPARE(prefs.stringValue(QStringLiteral("tirra.relay.device")).value_or(QString()), device);
        // A change after the launch is what could replace the stored file, so the checks below
        // look at the path only after it.
        prefs.setString(fillMode, QStringLiteral("REAR_AMBIENT"));

        if (storedKept) {
            // A new QFileInfo is needed for the present size, as the earlier one keeps its cached
            // result. For the sparse file this is the only comparison, because stored is empty.
            QCOMPARE(QFileInfo(path).size(), before.size());
            if (!stored.isEmpty())
                QCOMPARE(contentsOf(path), stored);
        } else {
            JsonFilePreferences again(path);
            QCOMPARE(again.stringValue(fillMode), std::optional<QString>(QStringLiteral("REAR_AMBIENT")));
            QCOMPARE(again.stringValue(QStringLiteral("tirra.relay.device")).value_or(QString()), device);
        }
        if (corruptExists)
            QCOMPARE(contentsOf(aside), earlier); // an earlier copy is never overwritten
    }

    // A full disk keeps the stored file as it was and this run's values in memory; the next write
    // that succeeds stores them all. Each spell of failures is reported once, with the system's reason.
    void aFullDiskKeepsTheStoredFileAndWarnsOnce() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        const QString device = QStringLiteral("tirra.relay.device");
        const QString fails = QStringLiteral("cloud_circuit_fails");
        JsonFilePreferences prefs(path);
        prefs.setString(device, QStringLiteral("device-1"));
        prefs.setString(language, QStringLiteral("zh"));
        const QByteArray stored = contentsOf(path);
        const QRegularExpression failure(QStringLiteral("preferences.*File too large"));
        // The pattern matches any warning with text, so one that is not announced by ignoreMessage
        // fails the test. Each announcement covers a single message, which is how "once" is
        // checked.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        {
            // Stands in for the full disk: writes past the limit fail with the system's "File too
            // large". The limit ends with this block, so the set after it can succeed.
            FileSizeLimit full(16);
            if (!full.active())
                QSKIP("cannot limit the size of written files here");
            QTest::ignoreMessage(QtWarningMsg, failure);
            {
                PreferencesBatch batch(prefs);
                writeFiveSettings(batch);
            }
            // A second failure in the same spell. Only one warning was announced, so another one
            // here would fail the test.
            prefs.setInt(fails, 1);
        }
        QCOMPARE(contentsOf(path), stored);
        // The file still says "zh" while the running store already says "en": a failed write
        // changes memory only.
        QCOMPARE(JsonFilePreferences(path).stringValue(language),
                 std::optional<QString>(QStringLiteral("zh")));
        verifyFiveSettings(prefs); // still in use for this run
        QCOMPARE(prefs.intValue(fails), std::optional<std::int64_t>(1));

        // The first write that succeeds again. It carries the five settings and the device id
        // along with the new count.
        prefs.setInt(fails, 2);
        JsonFilePreferences again(path);
        verifyFiveSettings(again);
        QCOMPARE(again.stringValue(device), std::optional<QString>(QStringLiteral("device-1")));
        QCOMPARE(again.intValue(fails), std::optional<std::int64_t>(2));

        // After a success, a new failure is news again.
        FileSizeLimit full(16);
        QTest::ignoreMessage(QtWarningMsg, failure);
        prefs.setInt(fails, 3);
        // The file keeps the 2 from the last good write, although the store in memory has moved on
        // to 3.
        QCOMPARE(JsonFilePreferences(path).intValue(fails), std::optional<std::int64_t>(2));
    }
};

SOMVALE_TEST(TestPreferencesBatch)
#include "test_preferences_batch.moc"
