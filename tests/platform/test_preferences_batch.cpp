#include "platform/preferences.h"

#include "support/file_size_limit.h"
#include "support/test_registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace somvale;
using somvale::test::FileSizeLimit;

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the writes that reach the store and keeps what each one wrote.
class CountingPreferences final : public Preferences {
public:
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
            batch.discard();
        }
        QVERIFY(prefs.writes.empty());
        QVERIFY(prefs.keys().isEmpty());
    }

    void aBatchLeftByAnExceptionChangesNothing() {
        CountingPreferences prefs;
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
        prefs.remove(brightness);
        QCOMPARE(prefs.writes.size(), std::size_t(2));
        QVERIFY(prefs.writes.back().empty());
    }

    void aFileBatchSurvivesARestart() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cfg/preferences.json"));
        {
            JsonFilePreferences prefs(path);
            prefs.setString(QStringLiteral("other"), QStringLiteral("stays"));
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
            PreferencesBatch batch(prefs);
            writeFiveSettings(batch);
        }
        verifyFiveSettings(prefs); // still in use for this run
        QVERIFY(!QFile::exists(path));

        QVERIFY(QFile::remove(blocker));
        prefs.setBool(QStringLiteral("later"), true);
        JsonFilePreferences again(path);
        verifyFiveSettings(again);
        QCOMPARE(again.boolValue(QStringLiteral("later")), std::optional<bool>(true));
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
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        {
            FileSizeLimit full(16);
            if (!full.active())
                QSKIP("cannot limit the size of written files here");
            QTest::ignoreMessage(QtWarningMsg, failure);
            {
                PreferencesBatch batch(prefs);
                writeFiveSettings(batch);
            }
            prefs.setInt(fails, 1);
        }
        QCOMPARE(contentsOf(path), stored);
        QCOMPARE(JsonFilePreferences(path).stringValue(language),
                 std::optional<QString>(QStringLiteral("zh")));
        verifyFiveSettings(prefs); // still in use for this run
        QCOMPARE(prefs.intValue(fails), std::optional<std::int64_t>(1));

        prefs.setInt(fails, 2);
        JsonFilePreferences again(path);
        verifyFiveSettings(again);
        QCOMPARE(again.stringValue(device), std::optional<QString>(QStringLiteral("device-1")));
        QCOMPARE(again.intValue(fails), std::optional<std::int64_t>(2));

        // After a success, a new failure is news again.
        FileSizeLimit full(16);
        QTest::ignoreMessage(QtWarningMsg, failure);
        prefs.setInt(fails, 3);
        QCOMPARE(JsonFilePreferences(path).intValue(fails), std::optional<std::int64_t>(2));
    }
};

SOMVALE_TEST(TestPreferencesBatch)
#include "test_preferences_batch.moc"
