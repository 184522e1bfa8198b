#include "test_guard_model_rig.h"

#include "cloud/minimax_error.h"
#include "cloud/relay_error.h"
#include "controller/circuit_store.h"
#include "policies/cloud_upload_memory.h"
#include "policies/cloud_upload_policy.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

RelayError relayHttp(std::int64_t status, std::optional<QString> code = std::nullopt,
                     std::optional<GatewayQuota> quota = std::nullopt) {
    RelayHTTPError failure;
    failure.status = status;
    failure.snippet = QStringLiteral("busy");
    failure.errorCode = std::move(code);
    failure.quota = std::move(quota);
    return RelayError::http(failure);
}

CloudClassification labelWithQuota(FrameVote vote, GatewayQuota quota) {
    CloudClassification answer = fakeLabel(vote);
    answer.quota = quota;
    return answer;
}

} // namespace

// The monitor loop: its timing, its checks after every wait, the settle gate and the cloud
// bookkeeping of its rounds.
class TestGuardModelLoop : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    // Ends the night by a stop, or by leaving the foreground.
    std::shared_ptr<ControllerTaskOutcome<void>> endNight(bool leave) {
        if (leave) {
            rig->lifecycle.setPhase(LifecyclePhase::background);
            return startTask(rig->m().leaveForegroundAsync());
        }
        return startTask(rig->m().stopAsync());
    }

    QJsonObject lastCycle() const { return rig->cycles().isEmpty() ? QJsonObject() : rig->cycles().last(); }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void slicesFollowTheRoundsStart() {
        rig->relay.queue.setHolding(true);
        rig->startNight();
        QCOMPARE(rig->relay.queue.waitingCount(), 1);
        rig->advance(2300ms);
        rig->clock.sleeps.clear();
        rig->relay.queue.setHolding(false);
        rig->drainLong();
        rig->advance(5699ms);
        QCOMPARE(rig->rounds(), 1);
        rig->advance(1ms);
        QCOMPARE(rig->rounds(), 2);
        QCOMPARE(rig->clock.sleeps.mid(0, 4), (QList<std::int64_t>{1500, 1500, 1500, 1200}));
    }

    void longRoundIsFollowedAtOnce() {
        rig->relay.queue.setHolding(true);
        rig->startNight();
        rig->advance(9000ms);
        rig->clock.sleeps.clear();
        rig->relay.queue.release();
        rig->drainLong();
        QCOMPARE(rig->rounds(), 2);
        QVERIFY(rig->clock.sleeps.isEmpty());
    }

    // Each preference write is a synced rewrite of the whole file: the launch writes at most once,
    // and so does every round however much of the stored state it changes; what the user sets is
    // written at once, even while a round is under way.
    void roundsAndTheLaunchWriteThePreferencesOnce() {
        rig = std::make_unique<GuardRig>();
        // A stored upload state of an earlier sleep day, which the launch rolls to today's.
        rig->preferences.setInt(QStringLiteral("cloud_resume_used"), 3);
        rig->preferences.setString(QStringLiteral("cloud_resume_day"), QStringLiteral("2001-01-01"));
        rig->preferences.setString(QStringLiteral("gateway_classify_blocked_day"), QStringLiteral("old"));
        rig->preferences.writes = 0;
        rig->make();
        QCOMPARE(rig->preferences.writes, 1);

        // Every answer carries a new quota and alternates the vote: each round changes the stored
        // quota, the circuit's bookkeeping and the upload pause's streak.
        for (int i = 0; i < 12; ++i) {
            CloudClassification answer = fakeLabel(i % 2 == 0 ? FrameVote::maskOff : FrameVote::maskOn);
            answer.quota = GatewayQuota{i + 1, 1000, 999 - i, QString()};
            rig->relay.answers.push(FakeOutcome<CloudClassification>(answer));
        }
        rig->startNight();
        rig->drainLong();
        for (int round = 1; round < 10; ++round) {
            const int before = rig->preferences.writes;
            rig->advance(8000ms);
            rig->drainLong();
            QCOMPARE(rig->rounds(), round + 1);
            QVERIFY2(rig->preferences.writes - before <= 1,
                     qPrintable(QStringLiteral("round %1 wrote %2 times")
                                    .arg(round)
                                    .arg(rig->preferences.writes - before)));
        }
        QCOMPARE(rig->preferences.intValue(QStringLiteral("gateway_classify_used")),
                 std::optional<std::int64_t>(10));

        // The user's setting is stored while a round waits for its answer.
        rig->relay.queue.setHolding(true);
        rig->advance(8000ms);
        rig->drainLong();
        QCOMPARE(rig->relay.queue.waitingCount(), 1);
        const int before = rig->preferences.writes;
        rig->m().setLanguage(AppLanguage::en);
        QCOMPARE(rig->preferences.writes, before + 1);
        rig->relay.queue.setHolding(false);
        rig->drainLong();
        QCOMPARE(rig->preferences.writes, before + 2);
    }

    void inactiveAppIsPolled() {
        GuardModel& model = rig->m();
        rig->startNight();
        rig->advance(1000ms);
        rig->lifecycle.setPhase(LifecyclePhase::inactive);
        rig->clock.sleeps.clear();
        rig->advance(10500ms);
        // The slice under way ends at 1.5 s; then the loop polls every 0.3 s, ticking the watchdog.
        QVERIFY(rig->clock.sleeps.count(300) >= 30);
        QCOMPARE(rig->rounds(), 1);
        QVERIFY(model.judgmentAgeSeconds() >= 11);
        rig->lifecycle.setPhase(LifecyclePhase::active);
        rig->clock.sleeps.clear();
        rig->advance(7000ms);
        QCOMPARE(rig->clock.sleeps.mid(0, 5), (QList<std::int64_t>{1500, 1500, 1500, 1500, 500}));
        QCOMPARE(rig->rounds(), 2);
        QCOMPARE(model.liveLoops(), 1);
    }

    void backgroundEndsTheLoopWithoutAnOutcome() {
        GuardModel& model = rig->m();
        rig->startNight();
        const int cycles = rig->cycles().size();
        rig->advance(1000ms);
        rig->lifecycle.setPhase(LifecyclePhase::background);
        rig->advance(20s);
        QCOMPARE(model.liveLoops(), 0);
        QVERIFY(model.loopTaskFinished());
        QCOMPARE(rig->cycles().size(), cycles);
        QCOMPARE(rig->rounds(), 1);
    }

    void settleGateArmsAtSixtySeconds() {
        GuardModel& model = rig->m();
        rig->startNight();
        rig->advance(59200ms);
        QVERIFY(model.settling());
        QVERIFY(!model.alarmArmed());
        QCOMPARE(model.settleSecondsLeft(), std::int64_t(1));
        QVERIFY(!rig->logLines().contains(model.l10n().settleDone()));
        const int resets = rig->audio.calls.count(u"resetSnoreConfirmation"_qs);
        rig->advance(800ms);
        QVERIFY(!model.settling());
        QVERIFY(model.alarmArmed());
        QCOMPARE(model.settleSecondsLeft(), std::int64_t(0));
        QCOMPARE(rig->logLines().count(model.l10n().settleDone()), 1);
        QCOMPARE(rig->audio.calls.count(u"resetSnoreConfirmation"_qs), resets + 1);
        rig->advance(30s);
        QCOMPARE(rig->logLines().count(model.l10n().settleDone()), 1);
        QVERIFY(rig->events().last().value(u"settle_armed"_qs).toBool());
    }

    void settleMinuteMaskOffDoesNotCountTowardThePause() {
        GuardModel& model = rig->m();
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        rig->startNight();
        rig->advance(48s); // seven rounds in the settle minute
        CloudUploadMemory memory(rig->preferences);
        QCOMPARE(memory.load(rig->scheduler.now()).consecutiveMaskOff, std::int64_t(0));
        QVERIFY(!model.alarming());
        QCOMPARE(model.lastReadout()->vote, FrameVote::maskOff);
        QVERIFY(!model.lastReadout()->alarmed);
    }

    void circuitOpensSkipsProbesAndCloses() {
        GuardModel& model = rig->m();
        rig->relay.answers.pushFailure(relayHttp(503, u"upstream_busy"_qs));
        rig->relay.answers.pushFailure(relayHttp(503));
        rig->startNight(); // round at 0 s fails
        QCOMPARE(rig->events(u"circuit"_qs).size(), 0);
        rig->advance(8s); // the second failure opens the circuit
        QCOMPARE(rig->notes(u"circuit"_qs), QStringList{model.l10n().circuitOpened()});
        QCOMPARE(lastCycle().value(u"error"_qs).toString(), u"http_503"_qs);
        QCOMPARE(lastCycle().value(u"circuit"_qs).toString(), u"open"_qs);
        QCOMPARE(rig->relay.calls.size(), 2);
        // Rounds within 60 s of the last probe skip the cloud.
        rig->advance(56s); // rounds at 16 ... 64
        QCOMPARE(rig->relay.calls.size(), 2);
        QCOMPARE(lastCycle().value(u"error"_qs).toString(), u"circuit_skip"_qs);
        QCOMPARE(model.roundNote(), model.l10n().circuitLocal());
        // 64 s after the probe time the round probes; its success closes the circuit.
        rig->advance(8s); // round at 72
        QCOMPARE(rig->relay.calls.size(), 3);
        QVERIFY(rig->logLines().contains(model.l10n().cloudProbe()));
        QCOMPARE(rig->notes(u"circuit"_qs),
                 (QStringList{model.l10n().circuitOpened(), model.l10n().circuitClosed()}));
        QCOMPARE(CircuitStore::load(rig->preferences).consecutiveFailures, std::int64_t(0));
    }

    void failedProbeKeepsTheCircuitOpen() {
        GuardModel& model = rig->m();
        for (int i = 0; i < 3; ++i)
            rig->relay.answers.pushFailure(RelayError::transport(u"down"_qs));
        rig->startNight();
        rig->advance(8s);
        const Moment opened = CircuitStore::load(rig->preferences).openUntil;
        rig->advance(64s); // the probe at 72 s fails
        QCOMPARE(rig->relay.calls.size(), 3);
        const StoredCircuitState circuit = CircuitStore::load(rig->preferences);
        QCOMPARE(circuit.openUntil, opened.addingSeconds(64));
        QCOMPARE(rig->notes(u"circuit"_qs), QStringList{model.l10n().circuitOpened()});
        QCOMPARE(lastCycle().value(u"error"_qs).toString(), u"transport"_qs);
    }

    // A cloud that stays down: two failures open the circuit, and the skips that follow judge nothing.
    // They count toward guard health, so the guard trips once with the "guard-failed" alert and stays
    // tripped through the probes; the first judgment after the cloud is back ends the trip.
    void aCloudThatStaysDownTripsTheGuardOnce() {
        GuardModel& model = rig->m();
        for (int i = 0; i < 5; ++i) // the rounds at 0 and 8 s, and the probes at 72, 136 and 200 s
            rig->relay.answers.pushFailure(RelayError::transport(u"down"_qs));
        rig->startNight();
        rig->advance(8s); // 0 and 8 s fail: the circuit opens
        QVERIFY(rig->posted().isEmpty());
        rig->advance(8s); // 16 s: a skip, the third round without a judgment within 30 s
        const L10n text = model.l10n();
        QCOMPARE(lastCycle().value(u"error"_qs).toString(), u"circuit_skip"_qs);
        QCOMPARE(rig->posted(), QStringList{u"guard-failed"_qs});
        QCOMPARE(rig->notifier.posts.back().title, text.guardFailedTitle());
        QCOMPARE(rig->notifier.posts.back().body, text.circuitLocal());
        QCOMPARE(model.roundNote(), text.guardFailedTitle() + u' ' + text.circuitLocal());
        QVERIFY(model.guardHealth().tripped);
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(-1));

        rig->advance(200s); // skips and failed probes: no second alert
        QCOMPARE(rig->relay.calls.size(), 5);
        QCOMPARE(rig->posted().count(u"guard-failed"_qs), 1);
        QVERIFY(model.guardHealth().tripped);

        rig->advance(64s); // the probe at 264 s succeeds
        QVERIFY(!model.guardHealth().tripped);
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(0));
        QCOMPARE(rig->posted().count(u"guard-failed"_qs), 1);
    }

    void roundErrorCodes_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("httpStatus"); // -1: absent
        QTest::newRow("relay code") << u"relay503code"_qs << u"upstream_busy"_qs << 503;
        QTest::newRow("relay status") << u"relay502"_qs << u"http_502"_qs << 502;
        QTest::newRow("relay transport") << u"transport"_qs << u"transport"_qs << -1;
        QTest::newRow("relay bad json") << u"badJSON"_qs << u"bad_json"_qs << -1;
        QTest::newRow("camera timeout") << u"camera"_qs << u"capture"_qs << -1;
        QTest::newRow("undecodable still") << u"garbage"_qs << u"capture"_qs << -1;
        QTest::newRow("direct client") << u"direct"_qs << u"error"_qs << -1;
    }

    void roundErrorCodes() {
        QFETCH(QString, failure);
        QFETCH(QString, code);
        QFETCH(int, httpStatus);
        GuardModel& model = rig->m();
        if (failure == u"relay503code")
            rig->relay.answers.pushFailure(relayHttp(503, u"upstream_busy"_qs));
        else if (failure == u"relay502")
            rig->relay.answers.pushFailure(relayHttp(502));
        else if (failure == u"transport")
            rig->relay.answers.pushFailure(RelayError::transport(u"offline"_qs));
        else if (failure == u"badJSON")
            rig->relay.answers.pushFailure(RelayError::badJSON());
        else if (failure == u"camera")
            rig->camera.stills.pushFailure(CaptureError::timeout());
        else if (failure == u"garbage")
            rig->camera.stills.push(FakeOutcome<QByteArray>(QByteArray("not a picture")));
        else if (failure == u"direct") {
            rig->info.set(u"TIRRA_RELAY_BASE"_qs, u"off"_qs);
            rig->info.set(u"MINIMAX_API_KEY"_qs, u"test-key"_qs);
            rig->direct.answers.pushFailure(MiniMaxError::http(500, u"oops"_qs));
        }
        rig->startNight();
        const QJsonObject cycle = lastCycle();
        QCOMPARE(cycle.value(u"error"_qs).toString(), code);
        QCOMPARE(cycle.contains(u"http_status"_qs), httpStatus >= 0);
        if (httpStatus >= 0)
            QCOMPARE(cycle.value(u"http_status"_qs).toInt(), httpStatus);
        QVERIFY(!cycle.contains(u"vote"_qs));
        QCOMPARE(model.consecutiveFailures(), std::int64_t(1));
        QCOMPARE(model.roundNote(), cycle.value(u"note"_qs).toString());
        QVERIFY(!model.lastReadout());
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(-1));
        QVERIFY(model.health());
        // A round error never ends the loop.
        QCOMPARE(model.liveLoops(), 1);
    }

    void relayFailureFallsBackToTheDirectKey() {
        GuardModel& model = rig->m();
        rig->info.set(u"MINIMAX_API_KEY"_qs, u"test-key"_qs);
        rig->relay.answers.pushFailure(relayHttp(503));
        rig->startNight();
        QVERIFY(rig->logLines().contains(model.l10n().relayFallback()));
        QCOMPARE(rig->direct.calls.size(), 1);
        QCOMPARE(lastCycle().value(u"vote"_qs).toString(), u"MASK_ON"_qs);
        QCOMPARE(model.consecutiveFailures(), std::int64_t(0));
        // No key text reaches any record.
        for (const QJsonObject& event : rig->events())
            QVERIFY(!QJsonDocument(event).toJson().contains("test-key"));
    }

    // A relay quota refusal is a judgment: no failure, no circuit count, the watchdog starts afresh.
    void quotaRefusalIsAJudgment() {
        GuardModel& model = rig->m();
        rig->relay.answers.pushFailure(relayHttp(429));
        rig->relay.answers.pushFailure(relayHttp(429));
        rig->startNight();
        QCOMPARE(lastCycle().value(u"error"_qs).toString(), u"quota_retry"_qs);
        QCOMPARE(lastCycle().value(u"http_status"_qs).toInt(), 429);
        QVERIFY(model.relayClassifyCapped());
        QCOMPARE(model.consecutiveFailures(), std::int64_t(0));
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(0));
        QVERIFY(!model.roundNote());
        QCOMPARE(CircuitStore::load(rig->preferences).consecutiveFailures, std::int64_t(0));
        QCOMPARE(rig->notes(u"quota"_qs), QStringList{model.l10n().gatewayQuotaSoftUnknown()});
        QCOMPARE(model.gatewayQuotaLine(), model.l10n().gatewayQuotaSoftUnknown());
        rig->advance(8s);
        QCOMPARE(lastCycle().value(u"error"_qs).toString(), u"quota_retry"_qs);
        QCOMPARE(rig->notes(u"quota"_qs).size(), 1);
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(0));
    }

    void usedUpQuotaIsLoggedOncePerDay() {
        GuardModel& model = rig->m();
        const QString day = CloudUploadPolicy::dayKey(rig->scheduler.now());
        const GatewayQuota empty{100, 100, 0, day};
        rig->relay.answers.push(labelWithQuota(FrameVote::maskOn, empty));
        rig->relay.answers.pushFailure(relayHttp(429, std::nullopt, empty));
        rig->relay.answers.push(labelWithQuota(FrameVote::maskOn, GatewayQuota{95, 100, 5, day}));
        rig->startNight();
        QVERIFY(model.relayClassifyCapped());
        QCOMPARE(model.gatewayQuota(), empty);
        QCOMPARE(rig->notes(u"quota"_qs), QStringList{model.l10n().gatewayQuotaSoftEmpty(empty)});
        QCOMPARE(lastCycle().value(u"classify_remaining"_qs).toInt(), 0);
        rig->advance(8s); // the refusal with the same used-up quota
        QCOMPARE(lastCycle().value(u"error"_qs).toString(), u"quota_retry"_qs);
        QCOMPARE(rig->notes(u"quota"_qs).size(), 1);
        rig->advance(8s); // five left: the cap goes
        QVERIFY(!model.relayClassifyCapped());
        QCOMPARE(model.gatewayQuotaLine(), model.l10n().gatewayQuotaLow(GatewayQuota{95, 100, 5, day}));
    }

    // The cap belongs to the sleep day it was set on: the next day it no longer shows.
    void relayCapEndsWithItsSleepDay() {
        GuardModel& model = rig->m();
        rig->relay.answers.pushFailure(relayHttp(429));
        rig->startNight();
        QVERIFY(model.relayClassifyCapped());
        rig->stopNight();
        rig->scheduler.shiftWallClock(std::chrono::hours(24));
        QVERIFY(!model.relayClassifyCapped());
        QVERIFY(!model.gatewayQuotaLine());
    }

    void uploadsPauseAtTheTenthMaskOffAndResumeOnASceneChange() {
        GuardModel& model = rig->m();
        rig->startNight();
        rig->advance(64s); // mask on through the settle minute
        QVERIFY(model.alarmArmed());
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        for (int i = 0; i < 9; ++i)
            rig->advance(8s);
        QVERIFY(model.uploadEnabled());
        QVERIFY(model.alarming());
        model.acknowledgeAlarm();
        rig->advance(8s); // the tenth
        QVERIFY(!model.uploadEnabled());
        QCOMPARE(rig->notes(u"upload"_qs), QStringList{model.l10n().uploadStopped(10, 10)});
        QCOMPARE(lastCycle().value(u"vote"_qs).toString(), u"MASK_OFF"_qs);
        const int calls = rig->relay.calls.size();

        // Paused rounds: the first signature is the baseline, three changed ones in a row resume.
        rig->aim.scans.push(AimScan{AimVerdict{true, AimReason::face}, QList<float>(16, 0.2f)});
        for (int i = 0; i < 3; ++i)
            rig->aim.scans.push(AimScan{AimVerdict{true, AimReason::face}, QList<float>(16, 0.6f)});
        model.acknowledgeAlarm();
        rig->advance(8s);
        QVERIFY(model.lastReadout()->cloudPaused);
        QCOMPARE(model.lastReadout()->vote, FrameVote::maskOff);
        QCOMPARE(lastCycle().value(u"vote"_qs).toString(), u"MASK_OFF"_qs);
        rig->advance(16s);
        QVERIFY(!model.uploadEnabled());
        rig->advance(8s); // the third changed frame fires
        QVERIFY(model.uploadEnabled());
        QCOMPARE(model.resumeRemaining(), std::int64_t(9));
        QCOMPARE(model.roundNote(), model.l10n().autoResumed(9));
        QCOMPARE(rig->notes(u"upload"_qs).last(), model.l10n().autoResumed(9));
        QCOMPARE(rig->relay.calls.size(), calls);
        rig->advance(8s); // the next round uploads again
        QCOMPARE(rig->relay.calls.size(), calls + 1);
    }

    void pausedWithoutResumesRunsLocalOnly() {
        GuardModel& model = rig->m();
        CloudUploadMemory memory(rig->preferences);
        const Moment now = rig->scheduler.now();
        for (int round = 0; round < 11; ++round) {
            for (int i = 0; i < 10; ++i)
                memory.noteCloud(FrameVote::maskOff, now);
            memory.resume(now);
        }
        QCOMPARE(CloudUploadPolicy::remaining(memory.load(now)), std::int64_t(0));
        rig->startNight();
        QVERIFY(model.lastReadout()->localOnly);
        QCOMPARE(lastCycle().value(u"vote"_qs).toString(), u"LOCAL_ONLY"_qs);
        QCOMPARE(lastCycle().value(u"error"_qs).toString(), u"resume_exhausted"_qs);
        QVERIFY(rig->archived().isEmpty());
        QVERIFY(rig->relay.calls.isEmpty());
    }

    void aimMissAndUnjudgedRounds() {
        GuardModel& model = rig->m();
        rig->aim.scans.push(AimScan{AimVerdict{false, AimReason::black}, {}});
        rig->startNight();
        QVERIFY(model.lastReadout()->aimMissed);
        QCOMPARE(lastCycle().value(u"vote"_qs).toString(), u"AIM_MISS"_qs);
        QCOMPARE(rig->archived().first().reason, model.l10n().aimSoftHint());
        QVERIFY(rig->relay.calls.isEmpty());
        rig->info.set(u"TIRRA_RELAY_BASE"_qs, u"off"_qs);
        rig->advance(8s);
        QVERIFY(model.lastReadout()->unjudged);
        QCOMPARE(lastCycle().value(u"vote"_qs).toString(), u"UNJUDGED"_qs);
        QVERIFY(rig->relay.calls.isEmpty());
    }

    // A round held at one of its waits while the night ends, by a stop or by leaving the foreground:
    // once the wait is over the round leaves nothing behind (no still after the torch wait, no cycle
    // line, readout, archived frame, relay call or alarm). A cloud failure still counts.
    void heldRoundAfterTheNightEndsLeavesNothing_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("leave");
        QTest::addColumn<int>("stills");
        QTest::addColumn<int>("relayCalls");
        QTest::newRow("answer") << u"answer"_qs << false << 1 << 1;
        QTest::newRow("failure") << u"failure"_qs << false << 1 << 1;
        QTest::newRow("answer / leave") << u"answer"_qs << true << 1 << 1;
        QTest::newRow("rear torch") << u"torch"_qs << false << 0 << 0;
        QTest::newRow("rear torch / leave") << u"torch"_qs << true << 0 << 0;
        QTest::newRow("aim scan") << u"aim"_qs << false << 1 << 0;
        QTest::newRow("aim scan / leave") << u"aim"_qs << true << 1 << 0;
    }

    void heldRoundAfterTheNightEndsLeavesNothing() {
        QFETCH(QString, held);
        QFETCH(bool, leave);
        QFETCH(int, stills);
        QFETCH(int, relayCalls);
        GuardModel& model = rig->m();
        const bool fails = held == u"failure";
        if (fails)
            rig->relay.answers.pushFailure(relayHttp(503));
        else
            rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        if (held == u"torch") {
            // The start's camera stop and start go through; the first round waits for its torch.
            rig->runFillMode(FillLightMode::rearAmbient);
            rig->camera.captureQueue.setHolding(true);
            auto start = startTask(model.startAsync());
            rig->drainLong();
            rig->camera.captureQueue.release();
            rig->drainLong();
            rig->camera.captureQueue.release();
            rig->drainLong();
            QVERIFY(start->done);
            QCOMPARE(rig->camera.captureQueue.waitingNames(), QStringList{u"setTorch"_qs});
        } else {
            if (held == u"aim")
                rig->aim.queue.setHolding(true);
            else
                rig->relay.queue.setHolding(true);
            rig->startNight();
        }
        QCOMPARE(model.phase(), GuardPhase::guarding);
        const std::shared_ptr<ControllerTaskOutcome<void>> ending = endNight(leave);
        rig->drainLong();
        rig->camera.captureQueue.setHolding(false);
        rig->aim.queue.setHolding(false);
        rig->relay.queue.setHolding(false);
        rig->drainLong();
        rig->advance(20s);
        QVERIFY(ending->done);
        QCOMPARE(model.phase(), leave ? GuardPhase::leftForeground : GuardPhase::stopped);
        const QString last = leave ? model.l10n().logLeft() : model.l10n().logStopped();
        QCOMPARE(rig->notes(u"guard"_qs).last(), last);
        QCOMPARE(rig->logLines().last(), last);
        QCOMPARE(rig->rounds(), stills);
        QCOMPARE(rig->relay.calls.size(), relayCalls);
        QVERIFY(!model.lastReadout());
        QVERIFY(rig->cycles().isEmpty());
        QVERIFY(rig->archived().isEmpty());
        QVERIFY(!model.alarming());
        QVERIFY(!rig->posted().contains(u"mask-off"_qs));
        QCOMPARE(model.liveLoops(), 0);
        QCOMPARE(CircuitStore::load(rig->preferences).consecutiveFailures, std::int64_t(fails ? 1 : 0));
    }

    // The night's end cuts the round's cloud call: the call holds the loop's token, which a stop or
    // leaving the foreground cancels. The transport failure of that cut says nothing of the cloud: the
    // circuit counts nothing, the direct key is not tried and the round records nothing.
    void nightEndCancelsTheHeldCloudCall_data() {
        QTest::addColumn<bool>("viaRelay");
        QTest::addColumn<bool>("leave");
        QTest::newRow("relay / stop") << true << false;
        QTest::newRow("relay / leave") << true << true;
        QTest::newRow("direct / stop") << false << false;
    }
    void nightEndCancelsTheHeldCloudCall() {
        QFETCH(bool, viaRelay);
        QFETCH(bool, leave);
        GuardModel& model = rig->m();
        rig->info.set(u"MINIMAX_API_KEY"_qs, u"test-key"_qs);
        if (!viaRelay)
            rig->info.set(u"TIRRA_RELAY_BASE"_qs, u"off"_qs);
        rig->relay.answers.pushFailure(RelayError::transport(u"The request was cancelled."_qs));
        rig->direct.answers.pushFailure(MiniMaxError::transport(u"The request was cancelled."_qs));
        FakeCallQueue& queue = viaRelay ? rig->relay.queue : rig->direct.queue;
        queue.setHolding(true);
        rig->startNight();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        QCOMPARE(viaRelay ? rig->relay.requests.size() : rig->direct.requests.size(), 1);
        const CancelToken held =
            viaRelay ? rig->relay.requests.first().cancel : rig->direct.requests.first().cancel;
        QVERIFY(!held.isCancelled());

        const std::shared_ptr<ControllerTaskOutcome<void>> ending = endNight(leave);
        rig->drainLong();
        QVERIFY(held.isCancelled());

        queue.setHolding(false);
        rig->drainLong();
        rig->advance(20s);
        QVERIFY(ending->done);
        QCOMPARE(rig->direct.calls.size(), viaRelay ? 0 : 1);
        QVERIFY(!rig->logLines().contains(model.l10n().relayFallback()));
        QVERIFY(rig->cycles().isEmpty());
        QCOMPARE(model.consecutiveFailures(), std::int64_t(0));
        QCOMPARE(CircuitStore::load(rig->preferences).consecutiveFailures, std::int64_t(0));
    }
};

SOMVALE_TEST(TestGuardModelLoop)
#include "test_guard_model_loop.moc"
