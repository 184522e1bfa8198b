#include "test_guard_model_rig.h"

#include "cloud/relay_error.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

// A night whose wall clock is corrected, forward or back, while the monotonic clock runs on: every
// duration of the night is measured on the monotonic clock, so the step changes nothing the sleeper
// relies on. The wall clock is only what the records show.
class TestGuardClockSteps : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;
    std::int64_t startedUptime = 0;

    [[nodiscard]] std::chrono::milliseconds sinceStart() const {
        return std::chrono::milliseconds(rig->scheduler.uptimeMilliseconds() - startedUptime);
    }
    void advanceTo(std::chrono::milliseconds at) { rig->advance(at - sinceStart()); }
    void startNight() {
        startedUptime = rig->scheduler.uptimeMilliseconds();
        rig->startNight();
    }
    // Steps the wall clock at `at` after the start, either in the wait between rounds or while the
    // round that starts at `at` waits for its answer.
    void stepWallClock(std::chrono::milliseconds at, std::chrono::seconds by, bool insideRound) {
        if (!insideRound) {
            advanceTo(at);
            rig->scheduler.shiftWallClock(by);
            return;
        }
        advanceTo(at - 1ms);
        rig->relay.queue.setHolding(true);
        rig->advance(1ms);
        QCOMPARE(rig->relay.queue.waitingCount(), 1);
        rig->scheduler.shiftWallClock(by);
        rig->advance(300ms);
        rig->relay.queue.setHolding(false);
        rig->drainLong();
    }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        rig->relay.queue.setHolding(false);
        rig->drain();
        rig.reset();
        FakeScheduler::drainEvents();
    }

    // Mask-on answers until 100 s, then mask-off: the settle minute lasts a minute, the rounds keep
    // their 8 s, nothing stalls or reminds, the latencies stay those of the round, and the alarm rings.
    void nightHoldsOverAWallClockStep_data() {
        QTest::addColumn<int>("atMs");
        QTest::addColumn<int>("stepSeconds");
        QTest::addColumn<bool>("insideRound");
        QTest::newRow("back an hour in the settle minute") << 4000 << -3600 << false;
        QTest::newRow("back 10 min in the settle minute") << 4000 << -600 << false;
        QTest::newRow("forward 10 min in the settle minute") << 4000 << 600 << false;
        QTest::newRow("back 180 s inside a round") << 8000 << -180 << true;
        QTest::newRow("back an hour inside a round") << 8000 << -3600 << true;
        QTest::newRow("forward 30 s while worn") << 76000 << 30 << false;
        QTest::newRow("forward 13 h while worn") << 76000 << 13 * 3600 << false;
        QTest::newRow("forward 13 h inside a round") << 80000 << 13 * 3600 << true;
        QTest::newRow("back an hour inside a round while worn") << 80000 << -3600 << true;
        QTest::newRow("back 10 min while worn") << 76000 << -600 << false;
    }
    void nightHoldsOverAWallClockStep() {
        QFETCH(int, atMs);
        QFETCH(int, stepSeconds);
        QFETCH(bool, insideRound);
        const std::chrono::milliseconds at(atMs);
        const std::chrono::seconds step(stepSeconds);
        GuardModel& model = rig->m();
        startNight();
        if (at < 59s) {
            stepWallClock(at, step, insideRound);
            QVERIFY(model.settleSecondsLeft() <= 60);
            advanceTo(59s);
            QVERIFY(!model.alarmArmed());
            QVERIFY(model.settling());
            QCOMPARE(model.settleSecondsLeft(), std::int64_t(1));
        }
        advanceTo(60500ms);
        QVERIFY(model.alarmArmed());
        QCOMPARE(model.settleSecondsLeft(), std::int64_t(0));
        if (at >= 59s)
            stepWallClock(at, step, insideRound);

        advanceTo(100s);
        QCOMPARE(rig->rounds(), 13); // 0, 8, ... 96 s
        QVERIFY(!model.watchdogStale());
        QVERIFY(model.judgmentAgeSeconds() < 8);
        QCOMPARE(rig->posted().count(u"guard-failed"_qs), 0);
        QCOMPARE(rig->posted().count(u"long-wear"_qs), 0);
        QVERIFY(rig->events(u"wear"_qs).isEmpty());
        QVERIFY(!model.longWearNote());
        const QList<QJsonObject> sidecars = rig->sidecars();
        QCOMPARE(sidecars.size(), 12);
        for (const QJsonObject& sidecar : sidecars) {
            QVERIFY(sidecar.value(u"roundMs"_qs).toInteger() < 1000);
            QVERIFY(sidecar.value(u"latencyMs"_qs).toInteger() < 1000);
        }

        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        advanceTo(113s); // mask-off at 104 and 112 s
        rig->drainLong();
        QVERIFY(model.alarming());
        QCOMPARE(rig->posted().count(u"mask-off"_qs), 1);
    }

    // The acknowledgement's two seconds of quiet are two seconds whatever the wall clock does: the
    // snore-only check, which rings as soon as it may, rings again after them and not before.
    void acknowledgementGraceHoldsOverAClockStep_data() {
        QTest::addColumn<int>("stepSeconds");
        QTest::newRow("back a minute") << -60;
        QTest::newRow("back an hour") << -3600;
        QTest::newRow("forward an hour") << 3600;
    }
    void acknowledgementGraceHoldsOverAClockStep() {
        QFETCH(int, stepSeconds);
        GuardModel& model = rig->m();
        startNight();
        advanceTo(64s);
        rig->audio.current = confirmedSnore(8000);
        rig->advance(1s);
        QVERIFY(model.alarming());
        model.acknowledgeAlarm();
        rig->scheduler.shiftWallClock(std::chrono::seconds(stepSeconds));
        rig->advance(1500ms);
        QVERIFY(!model.alarming());
        rig->advance(1s);
        QVERIFY(model.alarming());
    }

    // An open circuit over a step back: the probe comes 60 s after the opening and the circuit's
    // 300 s end on time, instead of an hour later.
    void openCircuitHoldsOverAStepBack() {
        GuardModel& model = rig->m();
        rig->relay.answers.setFallback(
            FakeOutcome<CloudClassification>::failure(RelayError::transport(u"down"_qs)));
        startNight();
        advanceTo(10s); // failures at 0 and 8 s open the circuit
        QCOMPARE(rig->notes(u"circuit"_qs), QStringList{model.l10n().circuitOpened()});
        rig->scheduler.shiftWallClock(-3600s);
        advanceTo(65s);
        QCOMPARE(rig->relay.calls.size(), 2);
        advanceTo(73s); // the probe at 72 s: 64 s after the opening
        QCOMPARE(rig->relay.calls.size(), 3);
        QCOMPARE(rig->logLines().count(model.l10n().cloudProbe()), 1);

        // Answers come back: the next probe, 64 s after the failed one, closes the circuit.
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOn));
        advanceTo(130s);
        QCOMPARE(rig->notes(u"circuit"_qs), QStringList{model.l10n().circuitOpened()});
        advanceTo(137s);
        QCOMPARE(rig->notes(u"circuit"_qs),
                 (QStringList{model.l10n().circuitOpened(), model.l10n().circuitClosed()}));
    }
};

SOMVALE_TEST(TestGuardClockSteps)
#include "test_guard_clock_steps.moc"
