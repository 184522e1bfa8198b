#include "test_guard_model_rig.h"

#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

// The stall watchdog as the controller drives it: from the loop and, while a round hangs, from the
// controller's own one-second timer.
class TestGuardWatchdogWiring : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    // Starts a night whose first still is captured (and judged) `offset` after the start, then holds
    // the relay so that the round at 8 s hangs.
    void nightWithAHangingRound(std::chrono::milliseconds offset) {
        rig->camera.videoQueue.setHolding(true);
        rig->startNight();
        rig->advance(offset);
        rig->camera.videoQueue.setHolding(false);
        rig->drainLong();
        QCOMPARE(rig->m().judgmentAgeSeconds(), std::int64_t(0));
        rig->relay.queue.setHolding(true);
        rig->advance(8s - offset);
        QCOMPARE(rig->relay.queue.waitingCount(), 1);
    }
    [[nodiscard]] int stallRecords() const {
        return static_cast<int>(rig->notes(u"lifecycle"_qs).count(rig->m().l10n().guardStalled()));
    }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        rig->relay.queue.setHolding(false);
        rig->camera.videoQueue.setHolding(false);
        rig->drain();
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void stallDuringAHangingCloudRoundAlertsOnce() {
        GuardModel& model = rig->m();
        nightWithAHangingRound(0ms);
        rig->advance(17s); // 25 s
        QVERIFY(model.watchdogStale());
        const L10n text = model.l10n();
        QCOMPARE(model.roundNote(), text.guardStalled());
        QCOMPARE(stallRecords(), 1);
        QCOMPARE(rig->logLines().count(text.guardStalled()), 1);
        QCOMPARE(rig->played(SystemSound::vibrate), 1);
        QCOMPARE(rig->played(SystemSound::alertTone), 1);
        QCOMPARE(rig->posted(), QStringList{u"guard-failed"_qs});
        QCOMPARE(rig->notifier.posts.back().title, text.guardFailedTitle());
        QCOMPARE(rig->notifier.posts.back().body, text.guardStalled());
        QVERIFY(model.guardHealth().tripped);

        // Later ticks stay stale without repeating anything.
        rig->advance(20s);
        QVERIFY(model.watchdogStale());
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(45));
        QCOMPARE(stallRecords(), 1);
        QCOMPARE(rig->played(SystemSound::vibrate), 1);
        QCOMPARE(rig->posted().count(u"guard-failed"_qs), 1);
    }

    // The hanging round's answer judges a still already past the limit; the round after it follows at
    // once and is judged fresh. One stall, one alert: the late answer neither ends the stall nor arms
    // a second alert for it.
    void lateAnswerOfAStalledRoundDoesNotAlertAgain() {
        GuardModel& model = rig->m();
        nightWithAHangingRound(0ms);
        rig->advance(29s); // 37 s
        QCOMPARE(stallRecords(), 1);
        rig->relay.queue.setHolding(false);
        rig->drainLong();
        QVERIFY(!model.watchdogStale());
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(0));
        QVERIFY(!model.guardHealth().tripped);
        QCOMPARE(stallRecords(), 1);
        QCOMPARE(rig->played(SystemSound::vibrate), 1);
        QCOMPARE(rig->posted().count(u"guard-failed"_qs), 1);
        // A later stall alerts again.
        rig->relay.queue.setHolding(true);
        rig->advance(8s);
        rig->advance(17s);
        QCOMPARE(stallRecords(), 2);
        QCOMPARE(rig->posted().count(u"guard-failed"_qs), 2);
    }

    // The hanging round's answer comes while the watchdog is stale, `answerAfter` after its still (at
    // 8 s) was taken, and the round after it hangs too. The age shown is that of the answered still;
    // the stall goes on, so the slow rounds add no second alert: one stall, one alert.
    void answerDuringAStallShowsItsAgeAndAlertsNoMore_data() {
        QTest::addColumn<int>("answerAfter");
        QTest::newRow("within the limit of its still") << 20;
        QTest::newRow("past the limit") << 25;
    }
    void answerDuringAStallShowsItsAgeAndAlertsNoMore() {
        QFETCH(int, answerAfter);
        GuardModel& model = rig->m();
        nightWithAHangingRound(0ms);
        rig->advance(std::chrono::seconds(answerAfter));
        QVERIFY(model.watchdogStale());
        QCOMPARE(stallRecords(), 1);
        QVERIFY(rig->relay.queue.release());
        rig->drainLong();
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(answerAfter));
        QVERIFY(model.watchdogStale());
        QVERIFY(model.guardHealth().tripped);
        QCOMPARE(rig->relay.queue.waitingCount(), 1); // the next round hangs as well

        rig->advance(30s);
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(answerAfter + 30));
        QCOMPARE(stallRecords(), 1);
        QCOMPARE(rig->played(SystemSound::vibrate), 1);
        QCOMPARE(rig->posted().count(u"guard-failed"_qs), 1);
    }

    void neverJudgedNeverStalls() {
        GuardModel& model = rig->m();
        rig->camera.stills.setFallback(FakeOutcome<QByteArray>::failure(CaptureError::stopped()));
        rig->startNight();
        rig->advance(60s);
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(-1));
        QVERIFY(!model.watchdogStale());
        QCOMPARE(stallRecords(), 0);
    }

    void outsideANightTheAgeHolds() {
        GuardModel& model = rig->m();
        rig->startNight();
        QVERIFY(model.guardTimerRunning());
        rig->relay.queue.setHolding(true);
        rig->advance(13s);
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(13));
        rig->stopNight();
        QVERIFY(!model.guardTimerRunning());
        rig->advance(40s);
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(13));
        QVERIFY(!model.watchdogStale());
        QCOMPARE(stallRecords(), 0);
    }
};

SOMVALE_TEST(TestGuardWatchdogWiring)
#include "test_guard_watchdog_wiring.moc"
