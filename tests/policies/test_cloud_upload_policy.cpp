/*
 * Checks the rules that pause cloud uploads after ten mask-off votes in a row and allow ten
 * resumes per sleep day. Each policy call takes a state and a moment and returns a new state or an
 * answer that holds one, so the tests chain calls by passing results on. A sleep day runs from
 * noon to noon in Shanghai and is named by the date on which it began. Votes, aim misses and
 * resumes first move the state to the current day, which refills the budget but does not end a
 * pause.
 */
#include "policies/cloud_upload_policy.h"

#include "support/test_registry.h"

#include <QDateTime>
#include <QTest>

#include <ctime>
#include <limits>

using namespace somvale;

namespace {

// Parses ISO text with or without milliseconds. The offset in the text, Z or +08:00, fixes the
// instant, so the result doesn't depend on the machine's zone.
Moment iso(const char* text) {
    const QDateTime dateTime = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    Q_ASSERT(dateTime.isValid());
    return Moment::fromDateTime(dateTime);
}

// 2026-03-10 in Shanghai: its noon is 04:00 UTC.
const Moment beforeNoon = iso("2026-03-10T03:59:00Z");
const Moment atNoon = iso("2026-03-10T04:00:00Z");

// Applies the same vote count times at one moment, feeding each result into the next call. The
// state is taken by value, so the caller's copy is unchanged.
CloudUploadState votes(CloudUploadState state, FrameVote vote, int count, Moment now = atNoon) {
    for (int i = 0; i < count; ++i)
        state = CloudUploadPolicy::onCloudVote(state, vote, now);
    return state;
}

// The state right after a tenth mask-off vote: streak 10, uploads off, no resumes used on that
// day, last vote mask off.
const CloudUploadState paused{10, false, 0, QStringLiteral("2026-03-10"), true};

} // namespace

class TestCloudUploadPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each key is the Shanghai date of the moment twelve hours earlier, so the boundary rows sit
    // on either side of 04:00 UTC.
    void dayKey_data() {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<QString>("key");
        QTest::newRow("11:59:59 in Shanghai") << iso("2026-03-10T03:59:59Z") << QStringLiteral("2026-03-09");
        // The smallest step before noon still belongs to the day before, so the boundary must not
        // be rounded to seconds.
        QTest::newRow("last microsecond before noon")
            << iso("2026-03-10T04:00:00Z").addingMicroseconds(-1) << QStringLiteral("2026-03-09");
        QTest::newRow("noon in Shanghai") << iso("2026-03-10T04:00:00Z") << QStringLiteral("2026-03-10");
        // 00:30 on March 1 less twelve hours is 12:30 on February 29, so the leap day must exist
        // in the calculation.
        QTest::newRow("leap day night") << iso("2024-03-01T00:30:00+08:00") << QStringLiteral("2024-02-29");
        QTest::newRow("new year's morning")
            << iso("2026-01-01T06:00:00+08:00") << QStringLiteral("2025-12-31");
        QTest::newRow("Shanghai midnight")
            << iso("2026-06-01T00:00:00+08:00") << QStringLiteral("2026-05-31");
        QTest::newRow("evening") << iso("2026-06-01T23:59:59+08:00") << QStringLiteral("2026-06-01");
        // Zero seconds is 08:00 on January 1 in Shanghai, before noon, so the key falls in the
        // previous year.
        QTest::newRow("1970") << Moment::fromSecondsSince1970(0) << QStringLiteral("1969-12-31");
        // In Shanghai this is 04:17 on July 21, which belongs to the day begun on the 20th. It
        // also covers moments with a negative count of seconds.
        QTest::newRow("before 1970") << iso("1969-07-20T20:17:40Z") << QStringLiteral("1969-07-20");
    }
    void dayKey() {
        QFETCH(Moment, moment);
        QFETCH(QString, key);
        QCOMPARE(CloudUploadPolicy::dayKey(moment), key);
        // The fixed +08:00 used where the zone is unknown gives the same keys for these moments.
        QCOMPARE(CloudUploadPolicy::dayKey(moment, QTimeZone()), key);
    }

    void dayKeyIgnoresTheMachineZone() {
        const QByteArray saved = qgetenv("TZ");
        // qgetenv returns an empty array both for an unset variable and for an empty one, so
        // whether TZ existed is remembered separately.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        // Each zone would give a wrong key if local time were used. At 04:00 UTC it is 09:30 in
        // Kolkata, before local noon, which would give March 9. In Kiritimati it is already
        // evening a second earlier, which would give March 10 too soon.
        for (const char* zone : {"Pacific/Kiritimati", "America/Los_Angeles", "Asia/Kolkata"}) {
            // The change affects the whole process, and tzset makes the C library take it up
            // before the keys are computed.
            qputenv("TZ", zone);
            ::tzset();
            QCOMPARE(CloudUploadPolicy::dayKey(iso("2026-03-10T03:59:59Z")), QStringLiteral("2026-03-09"));
            QCOMPARE(CloudUploadPolicy::dayKey(iso("2026-03-10T04:00:00Z")), QStringLiteral("2026-03-10"));
        }
        // The other tests share this process, so its zone is put back. An unset TZ is removed
        // again, because an empty value is not the same as none.
        if (hadZone)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }

    // The rows build on nine mask-off votes, one short of the pause, so the tenth vote decides
    // each outcome.
    void maskOffRun_data() {
        QTest::addColumn<QList<FrameVote>>("sequence");
        QTest::addColumn<CloudUploadState>("expected");
        const QString day = QStringLiteral("2026-03-10");
        QList<FrameVote> nine(9, FrameVote::maskOff);
        QTest::newRow("nine mask-off votes") << nine << CloudUploadState{9, true, 0, day, true};
        QTest::newRow("uncertain breaks the run")
            << nine + QList<FrameVote>{FrameVote::uncertain} << CloudUploadState{0, true, 0, day, false};
        QTest::newRow("mask on breaks the run")
            << nine + QList<FrameVote>{FrameVote::maskOn} << CloudUploadState{0, true, 0, day, false};
        QTest::newRow("no person breaks the run")
            << nine + QList<FrameVote>{FrameVote::noPerson} << CloudUploadState{0, true, 0, day, false};
        QTest::newRow("the tenth stops uploads")
            << nine + QList<FrameVote>{FrameVote::maskOff} << CloudUploadState{10, false, 0, day, true};
        // The pause begins at the tenth vote. The eleventh does not raise the streak to 11, and
        // the mask-on vote clears neither the streak nor the last-off flag.
        QTest::newRow("votes while paused are not counted")
            << nine + QList<FrameVote>{FrameVote::maskOff, FrameVote::maskOff, FrameVote::maskOn}
            << CloudUploadState{10, false, 0, day, true};
    }
    void maskOffRun() {
        QFETCH(QList<FrameVote>, sequence);
        QFETCH(CloudUploadState, expected);
        // Starts from the default state. The first vote moves it to the sleep day of atNoon, which
        // is why the expected states carry that day.
        CloudUploadState state;
        for (const FrameVote vote : sequence)
            state = CloudUploadPolicy::onCloudVote(state, vote, atNoon);
        QCOMPARE(state, expected);
    }

    void resume_data() {
        QTest::addColumn<CloudUploadState>("state");
        QTest::addColumn<CloudResume::Kind>("kind");
        QTest::addColumn<CloudUploadState>("after");
        const QString day = QStringLiteral("2026-03-10");
        // An accepted resume turns uploads on, clears the streak and the last-off flag, and adds
        // one to the resumes used.
        QTest::newRow("first resume")
            << paused << CloudResume::Kind::accepted << CloudUploadState{0, true, 1, day, false};
        QTest::newRow("last resume of the day")
            << CloudUploadState{10, false, 9, day, true} << CloudResume::Kind::accepted
            << CloudUploadState{0, true, 10, day, false};
        // With 10 of 10 used the answer is a refusal, and the state comes back unchanged, still
        // paused.
        QTest::newRow("none left") << CloudUploadState{10, false, 10, day, true} << CloudResume::Kind::denied
                                   << CloudUploadState{10, false, 10, day, true};
        // A resume while uploads are on keeps even the running streak of 4, so it can't be used to
        // put off a pause.
        QTest::newRow("already on spends nothing")
            << CloudUploadState{4, true, 3, day, true} << CloudResume::Kind::alreadyOn
            << CloudUploadState{4, true, 3, day, true};
        // The day is moved on before the budget is checked: 10 used becomes 0 on the new day, and
        // this resume makes it 1.
        QTest::newRow("a new day refills the budget")
            << CloudUploadState{10, false, 10, QStringLiteral("2026-03-09"), true}
            << CloudResume::Kind::accepted << CloudUploadState{0, true, 1, day, false};
    }
    void resume() {
        QFETCH(CloudUploadState, state);
        QFETCH(CloudResume::Kind, kind);
        QFETCH(CloudUploadState, after);
        const CloudResume answer = CloudUploadPolicy::resume(state, atNoon);
        QCOMPARE(answer.kind(), kind);
        QCOMPARE(answer.state(), after);
    }

    void noonRefillsButDoesNotLiftAPause() {
        const CloudUploadState spent{10, false, 10, QStringLiteral("2026-03-09"), true};
        // One minute before noon the day key is still March 9, so the spent budget stands and an
        // aim miss changes nothing.
        QCOMPARE(CloudUploadPolicy::resume(spent, beforeNoon).kind(), CloudResume::Kind::denied);
        QCOMPARE(CloudUploadPolicy::onAimInvalid(spent, beforeNoon), spent);

        const CloudUploadState rolled = CloudUploadPolicy::onAimInvalid(spent, atNoon);
        // At noon only the day and the number of resumes used change. The streak, the pause and
        // the last-off flag carry over.
        QCOMPARE(rolled, (CloudUploadState{10, false, 0, QStringLiteral("2026-03-10"), true}));
        QCOMPARE(CloudUploadPolicy::remaining(rolled), 10);
        // A vote on the new day rolls too, and is still not counted.
        QCOMPARE(CloudUploadPolicy::onCloudVote(spent, FrameVote::maskOn, atNoon), rolled);
        // The refill and the resume happen in one call, so no vote or aim miss has to come first
        // on the new day.
        QCOMPARE(CloudUploadPolicy::resume(spent, atNoon).kind(), CloudResume::Kind::accepted);
    }

    void aimMissKeepsTheRun() {
        const CloudUploadState five = votes(CloudUploadState(), FrameVote::maskOff, 5);
        const CloudUploadState afterMiss = CloudUploadPolicy::onAimInvalid(five, atNoon);
        QCOMPARE(afterMiss, five);
        // 5 + 5 reaches the limit of ten only if the miss left the streak alone. Had it broken the
        // run, the streak would be 5 and uploads would still be on.
        QCOMPARE(votes(afterMiss, FrameVote::maskOff, 5).uploadEnabled, false);
    }

    void remaining_data() {
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("left");
        QTest::newRow("none used") << qint64(0) << qint64(10);
        QTest::newRow("nine used") << qint64(9) << qint64(1);
        QTest::newRow("all used") << qint64(10) << qint64(0);
        // 10 - 12 would be negative, so the result stops at 0.
        QTest::newRow("more than all") << qint64(12) << qint64(0);
        // Subtracting the lowest 64-bit value from 10 gives more than the type can hold, so the
        // result must stop at the maximum instead of overflowing.
        QTest::newRow("absurdly negative")
            << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max();
    }
    void remaining() {
        QFETCH(qint64, used);
        QFETCH(qint64, left);
        QCOMPARE(CloudUploadPolicy::remaining(CloudUploadState{0, true, used, QString(), false}), left);
    }
};

// The moc include that follows must stay below the class, as Q_OBJECT is used here in a .cpp file.
SOMVALE_TEST(TestCloudUploadPolicy)
#include "test_cloud_upload_policy.moc"
