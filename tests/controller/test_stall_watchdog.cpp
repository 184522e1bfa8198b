/*
 * Drives a watchdog by hand with made-up moments: markJudgment tells it when a still was taken and
 * when its answer came, and tick asks at a later moment whether the last judgment has grown too
 * old. Both work on a GuardHealthState that the caller owns and passes in, so a trip and its
 * reason are kept outside the watchdog. What tick returns is the signals to raise now, not whether
 * the stall lasts; stale() tells that. No tick finds a stall before the first judgment.
 */
#include "controller/stall_watchdog.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;

namespace {
const SteadyMoment judged = SteadyMoment::fromUptimeMilliseconds(1773118800000);
}

// The stall watchdog: more than three intervals without a judgment, noted once per trip.
class TestStallWatchdog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshUntilTheFirstJudgment() {
        StallWatchdog watchdog;
        GuardHealthState health;
        QCOMPARE(watchdog.judgmentAgeSeconds(), -1);
        // Even 1000 s at an 8 s interval are no stall while there is no judgment to count from;
        // the age of -1 stands for that.
        QCOMPARE(watchdog.tick(judged.addingSeconds(1000), 8, health), StallWatchdog::Step{});
        QCOMPARE(watchdog.judgmentAgeSeconds(), -1);
        QVERIFY(!watchdog.stale());
        QCOMPARE(health, GuardHealthState{});
    }

    void staleAfterThreeIntervals_data() {
        QTest::addColumn<double>("after");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<qint64>("age");
        QTest::newRow("24.0 s at 8 s") << 24.0 << qint64(8) << false << qint64(24);
        // The limit must be passed, not just reached: 3 * 8 = 24, so 24.0 s is fresh and 24.5 s is
        // stale. The age is cut to whole seconds and reads 24 in both rows, so staleness can't be
        // told from it.
        QTest::newRow("24.5 s at 8 s") << 24.5 << qint64(8) << true << qint64(24);
        QTest::newRow("15.0 s at 5 s") << 15.0 << qint64(5) << false << qint64(15);
        QTest::newRow("15.001 s at 5 s") << 15.001 << qint64(5) << true << qint64(15);
        // A moment before the judgment gives age 0, not a negative one, so -1 keeps its meaning of
        // no judgment yet.
        QTest::newRow("a clock set back") << -30.0 << qint64(8) << false << qint64(0);
    }

    void staleAfterThreeIntervals() {
        QFETCH(double, after);
        QFETCH(qint64, interval);
        QFETCH(bool, stale);
        QFETCH(qint64, age);
        StallWatchdog watchdog;
        GuardHealthState health;
        watchdog.markJudgment(judged, judged, 8, health);
        // The limit comes from the interval given to this tick, not from the 8 given to
        // markJudgment: at 5 s, 15.001 s is already stale.
        const auto step = watchdog.tick(judged.addingSeconds(after), interval, health);
        QCOMPARE(watchdog.stale(), stale);
        QCOMPARE(watchdog.judgmentAgeSeconds(), age);
        QCOMPARE(step.vibrate, stale);
        QCOMPARE(step.alert, stale);
    }

    void oncePerTrip() {
        StallWatchdog watchdog;
        GuardHealthState health;
        health.failureTimes = {judged.addingSeconds(-5)};
        watchdog.markJudgment(judged, judged.addingSeconds(0.7), 8, health);
        QCOMPARE(watchdog.judgmentAgeSeconds(), 0);
        QVERIFY(health.failureTimes.isEmpty()); // a judgment starts guard health afresh

        QCOMPARE(watchdog.tick(judged.addingSeconds(24.0), 8, health), StallWatchdog::Step{});
        const auto trip = watchdog.tick(judged.addingSeconds(24.5), 8, health);
        QCOMPARE(trip, (StallWatchdog::Step{true, true}));
        QVERIFY(health.tripped);
        QCOMPARE(health.reason, std::optional(GuardFailureReason::stall));
        for (double later : {25.0, 40.0, 400.0})
            QCOMPARE(watchdog.tick(judged.addingSeconds(later), 8, health), StallWatchdog::Step{});
        QCOMPARE(watchdog.judgmentAgeSeconds(), 400);

        // A new judgment clears the stall and the trip: a later stall alerts again.
        const SteadyMoment next = judged.addingSeconds(401);
        watchdog.markJudgment(next, next, 8, health);
        QVERIFY(!watchdog.stale());
        QVERIFY(!health.tripped);
        QCOMPARE(watchdog.tick(next.addingSeconds(25), 8, health), (StallWatchdog::Step{true, true}));
    }

    // A stall seen at 24.5 s, then the answer for a still taken at `taken` arrives at `answered`. The
    // age shown counts from that still whatever it was; only a still taken since the stall was seen,
    // and judged within the limit, ends the stall. One stall, one alert.
    void judgmentsDuringAStall_data() {
        QTest::addColumn<double>("taken");
        QTest::addColumn<double>("answered");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<qint64>("age");
        QTest::newRow("answer past the limit") << 8.0 << 33.0 << false << qint64(25);
        // The answer is 20 s behind its still, inside the limit of 24, but the still is older than
        // the stall seen at 24.5 s.
        QTest::newRow("hanging answer within the limit of its still") << 8.0 << 28.0 << false << qint64(20);
        QTest::newRow("still of the stall, judged at once") << 24.0 << 25.0 << false << qint64(1);
        QTest::newRow("still taken since, judged in time") << 30.0 << 35.0 << true << qint64(5);
        QTest::newRow("still taken since, judged late") << 30.0 << 55.0 << false << qint64(25);
    }
    void judgmentsDuringAStall() {
        QFETCH(double, taken);
        QFETCH(double, answered);
        QFETCH(bool, ends);
        QFETCH(qint64, age);
        StallWatchdog watchdog;
        GuardHealthState health;
        watchdog.markJudgment(judged, judged, 8, health);
        QCOMPARE(watchdog.tick(judged.addingSeconds(24.5), 8, health), (StallWatchdog::Step{true, true}));

        // The return value tells whether this judgment ended the stall, not whether it was taken
        // in: the age and lastJudgmentAt move on either way.
        QCOMPARE(
            watchdog.markJudgment(judged.addingSeconds(taken), judged.addingSeconds(answered), 8, health),
            ends);
        QCOMPARE(watchdog.judgmentAgeSeconds(), age);
        QCOMPARE(watchdog.lastJudgmentAt(), std::optional(judged.addingSeconds(taken)));
        QCOMPARE(watchdog.stale(), !ends);
        QCOMPARE(health.tripped, !ends);

        // The ticks that follow: a stall that goes on raises nothing more, the age still counts from
        // the latest judgment.
        const auto next = watchdog.tick(judged.addingSeconds(answered + 4.6), 8, health);
        // A tick inside the limit does not end a stall: for the still taken at 24 and answered at
        // 25, this tick at 29.6 finds an age of 5.6, and health stays tripped.
        QCOMPARE(next, StallWatchdog::Step{});
        QCOMPARE(watchdog.judgmentAgeSeconds(), age + 4);
        if (ends)
            QCOMPARE(watchdog.tick(judged.addingSeconds(taken + 24.5), 8, health),
                     (StallWatchdog::Step{true, true}));
        else
            QVERIFY(health.tripped);
    }

    void judgmentFailuresSilenceTheAlert() {
        StallWatchdog watchdog;
        GuardHealthState health;
        watchdog.markJudgment(judged, judged, 8, health);
        // Set after markJudgment, which clears the trip and the failure times; the other way round
        // the tick would find health untripped and alert.
        health.tripped = true;
        health.reason = GuardFailureReason::judgment;
        health.failureTimes = {judged.addingSeconds(10), judged.addingSeconds(12), judged.addingSeconds(14)};
        const GuardHealthState before = health;
        // 30 s is past the limit of 24, so the stall vibrates, but the trip already standing keeps
        // its reason and there is no second alert.
        QCOMPARE(watchdog.tick(judged.addingSeconds(30), 8, health), (StallWatchdog::Step{true, false}));
        QCOMPARE(health, before);
        // The vibration comes again only on the next rising edge.
        QCOMPARE(watchdog.tick(judged.addingSeconds(31), 8, health), StallWatchdog::Step{});
    }

    void resetMakesItFresh() {
        StallWatchdog watchdog;
        GuardHealthState health;
        watchdog.markJudgment(judged, judged, 8, health);
        // 60 s makes the watchdog stale first, so the checks below show that reset is what clears
        // it.
        watchdog.tick(judged.addingSeconds(60), 8, health);
        watchdog.reset();
        QCOMPARE(watchdog.judgmentAgeSeconds(), -1);
        QVERIFY(!watchdog.stale());
        QVERIFY(!watchdog.lastJudgmentAt());
    }
};

SOMVALE_TEST(TestStallWatchdog)
#include "test_stall_watchdog.moc"
