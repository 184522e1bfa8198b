/*
 * Checks that the upload state is kept in a preference store between calls, under five separate
 * keys. The memory object works on a store it is given: a load reads the keys, replaces unusable
 * values, moves the state to the current sleep day and writes back what changed. Votes, aim misses
 * and resumes go through the same stored state, so a second memory object on the same store sees
 * their result. The tests use a store that counts writes, one held in memory and one backed by a
 * JSON file, the last to show that a pause outlives the objects that recorded it.
 */
#include "policies/cloud_upload_memory.h"
#include "support/counting_preferences.h"

#include "support/test_registry.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

using namespace somvale;

namespace {

// 15:00 UTC is 23:00 in Shanghai. That is past noon, so the sleep day has the same date as the
// evening, as nightKey says.
const Moment night =
    Moment::fromDateTime(QDateTime::fromString(QStringLiteral("2026-03-10T15:00:00Z"), Qt::ISODate));
const QString nightKey = QStringLiteral("2026-03-10");

} // namespace

// CloudUploadState values below list, in order, the mask-off streak, whether uploads are on, the
// resumes used, the day key and whether the last counted vote was mask off.
class TestCloudUploadMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstUseStoresTheFreshState() {
        test::CountingPreferences prefs;
        CloudUploadMemory memory(prefs);
        // The memory refers to the caller's store rather than a copy, so writes made through it
        // are visible in prefs.
        QCOMPARE(&memory.defaults(), &prefs);
        QCOMPARE(memory.load(night), (CloudUploadState{0, true, 0, nightKey, false}));
        // Reading the keys directly tells a stored default from an absent key, which the state
        // returned by load can't show.
        QCOMPARE(prefs.boolValue(QStringLiteral("cloud_upload_enabled")), std::optional(true));
        QCOMPARE(prefs.intValue(QStringLiteral("cloud_mask_off_streak")), std::optional<std::int64_t>(0));
        QCOMPARE(prefs.intValue(QStringLiteral("cloud_resume_used")), std::optional<std::int64_t>(0));
        QCOMPARE(prefs.stringValue(QStringLiteral("cloud_resume_day")), std::optional(nightKey));
        QCOMPARE(prefs.boolValue(QStringLiteral("cloud_last_mask_off")), std::optional(false));

        // The same sleep day again: nothing to write.
        const int writes = prefs.writes;
        // An hour later it is midnight in Shanghai and the calendar date has changed, but the
        // sleep day has not, so the state is equal and no key is written.
        QCOMPARE(memory.load(night.addingSeconds(3600)), (CloudUploadState{0, true, 0, nightKey, false}));
        QCOMPARE(prefs.writes, writes);
    }

    // Each row stores one key and leaves the others absent, so every other field in the expected
    // state is a default.
    void storedValuesAreReadSafely_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<PreferenceValue>("stored");
        QTest::addColumn<CloudUploadState>("expected");
        QTest::newRow("negative streak reads as 0")
            << QStringLiteral("cloud_mask_off_streak") << PreferenceValue(std::int64_t(-3))
            << CloudUploadState{0, true, 0, nightKey, false};
        QTest::newRow("negative resumes read as 0")
            << QStringLiteral("cloud_resume_used") << PreferenceValue(std::int64_t(-7))
            << CloudUploadState{0, true, 0, nightKey, false};
        QTest::newRow("stored false reads as paused")
            << QStringLiteral("cloud_upload_enabled") << PreferenceValue(false)
            << CloudUploadState{0, false, 0, nightKey, false};
        // A missing key means uploads are on, but a value of the wrong type reads as paused. Only
        // a stored boolean true keeps uploads on.
        QTest::newRow("enabled of another type is no boolean true")
            << QStringLiteral("cloud_upload_enabled") << PreferenceValue(QStringLiteral("yes"))
            << CloudUploadState{0, false, 0, nightKey, false};
        // The text is not converted to a number: the streak is 0, not 9.
        QTest::newRow("streak of another type reads as 0")
            << QStringLiteral("cloud_mask_off_streak") << PreferenceValue(QStringLiteral("9"))
            << CloudUploadState{0, true, 0, nightKey, false};
        // The fields are read independently, so a stored true is kept even beside a streak of 0.
        QTest::newRow("last off stored") << QStringLiteral("cloud_last_mask_off") << PreferenceValue(true)
                                         << CloudUploadState{0, true, 0, nightKey, true};
    }
    void storedValuesAreReadSafely() {
        QFETCH(QString, key);
        QFETCH(PreferenceValue, stored);
        QFETCH(CloudUploadState, expected);
        MemoryPreferences prefs;
        prefs.setValue(key, stored);
        QCOMPARE(CloudUploadMemory(prefs).load(night), expected);
    }

    void stored9ResumesOfTodayAreKept() {
        MemoryPreferences prefs;
        prefs.setBool(QStringLiteral("cloud_upload_enabled"), false);
        prefs.setInt(QStringLiteral("cloud_resume_used"), 9);
        // The stored day matches the night being loaded, so the 9 used resumes count. With an
        // earlier day they would be reset to 0.
        prefs.setString(QStringLiteral("cloud_resume_day"), nightKey);
        CloudUploadMemory memory(prefs);
        // The budget is 10 a day, so 10 - 9 leaves one. The resume takes it, and the stored count
        // becomes 10.
        QCOMPARE(CloudUploadPolicy::remaining(memory.load(night)), 1);
        QCOMPARE(memory.resume(night).kind(), CloudResume::Kind::accepted);
        QCOMPARE(prefs.intValue(QStringLiteral("cloud_resume_used")), std::optional<std::int64_t>(10));
        QCOMPARE(prefs.boolValue(QStringLiteral("cloud_upload_enabled")), std::optional(true));
    }

    // A whole pause through the store: ten mask-off votes, an aim miss, a restart, a resume.
    void pauseSurvivesARestart() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            // The inner block destroys the first store and memory before the file is opened again,
            // so the later values can only come from disk.
            JsonFilePreferences prefs(path);
            CloudUploadMemory memory(prefs);
            CloudUploadState state;
            // The votes fall at 0 to 72 seconds, and the tenth one turns uploads off.
            for (int i = 0; i < 10; ++i)
                state = memory.noteCloud(FrameVote::maskOff, night.addingSeconds(i * 8));
            QCOMPARE(state, (CloudUploadState{10, false, 0, nightKey, true}));
            QCOMPARE(memory.noteAimInvalid(night.addingSeconds(90)), state);
            // While paused, a mask-on vote neither clears the streak nor changes the last-off
            // flag.
            QCOMPARE(memory.noteCloud(FrameVote::maskOn, night.addingSeconds(100)), state);
        }
        JsonFilePreferences prefs(path);
        CloudUploadMemory memory(prefs);
        QCOMPARE(memory.load(night.addingSeconds(200)), (CloudUploadState{10, false, 0, nightKey, true}));
        const CloudResume answer = memory.resume(night.addingSeconds(210));
        QCOMPARE(answer.kind(), CloudResume::Kind::accepted);
        QCOMPARE(answer.state(), (CloudUploadState{0, true, 1, nightKey, false}));
        // A second memory object over the same store shows that resume wrote its new state and did
        // not just return it.
        QCOMPARE(CloudUploadMemory(prefs).load(night.addingSeconds(220)), answer.state());
        QCOMPARE(memory.resume(night.addingSeconds(230)).kind(), CloudResume::Kind::alreadyOn);
    }

    void deniedResumeStoresTheRolledState() {
        MemoryPreferences prefs;
        prefs.setBool(QStringLiteral("cloud_upload_enabled"), false);
        prefs.setInt(QStringLiteral("cloud_mask_off_streak"), 10);
        prefs.setInt(QStringLiteral("cloud_resume_used"), 10);
        prefs.setString(QStringLiteral("cloud_resume_day"), nightKey);
        CloudUploadMemory memory(prefs);
        const CloudResume denied = memory.resume(night);
        QCOMPARE(denied.kind(), CloudResume::Kind::denied);
        // The last-off flag is false because its key was never stored. The refusal leaves the
        // streak, the pause and the spent budget as they were.
        QCOMPARE(denied.state(), (CloudUploadState{10, false, 10, nightKey, false}));
        // The next noon refills the budget without lifting the pause.
        const Moment nextNoon = night.addingSeconds(13 * 3600);
        // 23:00 plus 13 hours is exactly noon on March 11 in Shanghai, the first moment of the
        // next sleep day.
        QCOMPARE(memory.load(nextNoon),
                 (CloudUploadState{10, false, 0, QStringLiteral("2026-03-11"), false}));
        // Loading alone writes the refilled budget; no vote or resume is needed.
        QCOMPARE(prefs.intValue(QStringLiteral("cloud_resume_used")), std::optional<std::int64_t>(0));
    }
};

// Registration comes before the moc include, which must follow the Q_OBJECT class defined in this
// .cpp file.
SOMVALE_TEST(TestCloudUploadMemory)
#include "test_cloud_upload_memory.moc"
