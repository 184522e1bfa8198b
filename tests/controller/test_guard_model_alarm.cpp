#include "test_guard_model_rig.h"

#include "policies/alarm_decision.h"
#include "policies/monitor_clock.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

SnoreSnapshot snoring(std::int64_t confirmedMs) {
    SnoreSnapshot snapshot;
    snapshot.state = confirmedMs > 0 ? SnoreListenState::confirmed : SnoreListenState::listening;
    snapshot.confirmedForMs = confirmedMs;
    snapshot.positives = 4;
    snapshot.windows = 6;
    return snapshot;
}

} // namespace

// Alarms, acknowledgement, the snore-only check, the volume warning, the long-wear reminder and the
// stall watchdog.
class TestGuardModelAlarm : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    // A night past its settle minute: started at 0 s, now at 61 s.
    void armedNight() {
        rig->startNight();
        rig->advance(61s);
        QVERIFY(rig->m().alarmArmed());
    }
    int alarmLines() const {
        int count = 0;
        for (const QString& line : rig->logLines())
            count += line.startsWith(rig->model->l10n().logAlarm(QString()).left(3)) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void snoreAloneRingsAtSixSeconds() {
        GuardModel& model = rig->m();
        armedNight();
        rig->audio.current = snoring(5999);
        rig->advance(1s);
        QVERIFY(!model.alarming());
        QVERIFY(model.snoreHint().endsWith(model.l10n().snorePending(5, 6, QString())));
        rig->audio.current = snoring(6000);
        rig->advance(1s);
        QVERIFY(model.alarming());
        QCOMPARE(model.debouncer().maskOffStreak(), std::int64_t(0));
        const QString summary =
            model.l10n().decisionLine(AlarmDecision::snore(6, std::nullopt), model.displayReason());
        QVERIFY(rig->logLines().contains(model.l10n().logAlarm(summary)));
        rig->drainLong();
        QCOMPARE(rig->posted().count(u"mask-off"_qs), 1);
        QVERIFY(rig->audio.calls.contains(u"playAlarmOnMain"_qs));
        QVERIFY(rig->audio.alarmPlaying);
    }

    void cameraVotesRingAndAcknowledgementStartsThemOver() {
        GuardModel& model = rig->m();
        armedNight();
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        rig->advance(8s); // round at 64: first vote
        QVERIFY(!model.alarming());
        rig->advance(8s); // round at 72: second vote rings
        QVERIFY(model.alarming());
        QVERIFY(model.lastReadout()->alarmed);
        const auto generation = model.alarmGeneration();
        model.acknowledgeAlarm();
        QVERIFY(!model.alarming());
        QCOMPARE(model.alarmGeneration(), generation + 1);
        QCOMPARE(*model.ignoreUntil(),
                 MonitorClock::steadyMoment(rig->scheduler.uptimeMilliseconds()).addingSeconds(2));
        QVERIFY(rig->logLines().contains(model.l10n().logAlarmStopped()));
        rig->advance(8s); // one fresh vote is not enough
        QVERIFY(!model.alarming());
        rig->advance(8s);
        QVERIFY(model.alarming());
        // A mask-off vote while the alarm rings is forgotten once the alarm is acknowledged.
        rig->advance(8s); // round at 96, still ringing
        QVERIFY(model.alarming());
        model.acknowledgeAlarm();
        rig->advance(8s); // round at 104: one fresh vote
        QVERIFY(!model.alarming());
        QVERIFY(!model.lastReadout()->alarmed);
        rig->advance(8s);
        QVERIFY(model.alarming());
    }

    // Acknowledging does not reset snore confirmation: the snore-only check rings again 2 s later.
    // The alarm does not wait for the archive: the still, its sidecar and their syncs are written off
    // the GUI thread, after the alarm has begun, in the order the records were asked for.
    void maskOffRingsBeforeTheArchiveIsWritten() {
        GuardModel& model = rig->m();
        armedNight();
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        rig->advance(8s); // round at 64: first vote
        const qsizetype sidecars = rig->sidecars().size();
        const qsizetype cycles = rig->cycles().size();
        rig->holdWrites = true;
        rig->advance(8s); // round at 72: second vote rings
        rig->drainLong();
        QVERIFY(model.alarming());
        QVERIFY(rig->audio.calls.contains(u"playAlarmOnMain"_qs));
        QCOMPARE(rig->sidecars().size(), sidecars);
        QCOMPARE(rig->cycles().size(), cycles);
        rig->releaseWrites();
        QCOMPARE(rig->sidecars().size(), sidecars + 1);
        // The round's line, then the alarm's, as they were recorded.
        const QList<QJsonObject> last = rig->events().mid(rig->events().size() - 2);
        QCOMPARE(last.at(0).value(u"kind"_qs).toString(), u"cycle"_qs);
        QVERIFY(last.at(1).value(u"note"_qs).toString().startsWith(model.l10n().logAlarm(QString()).left(3)));
    }

    // Nothing synced stands between a mask-off and the siren: the round's stored state (each write a
    // synced rewrite of the whole preference file) is written only once the siren has been asked for.
    void maskOffAsksForTheSirenBeforeAnyPreferenceWrite() {
        GuardModel& model = rig->m();
        armedNight();
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        rig->advance(8s); // round at 64: first vote
        QVERIFY(!model.alarming());
        QStringList writes;
        rig->preferences.onWrite = [&] {
            writes.append(rig->audio.calls.contains(u"playAlarmOnMain"_qs) ? u"after the siren"_qs
                                                                             : u"before the siren"_qs);
        };
        rig->advance(8s); // round at 72: second vote rings
        rig->drainLong();
        rig->preferences.onWrite = {};
        QVERIFY(model.alarming());
        QVERIFY(rig->audio.calls.contains(u"playAlarmOnMain"_qs));
        // The round did store its state, after the siren.
        QVERIFY(!writes.isEmpty());
        QVERIFY2(!writes.contains(u"before the siren"_qs), qPrintable(writes.join(u", "_qs)));
    }

    void acknowledgementKeepsSnoreConfirmation() {
        GuardModel& model = rig->m();
        armedNight();
        rig->audio.current = snoring(8000);
        rig->advance(1s);
        QVERIFY(model.alarming());
        const int resets = rig->audio.calls.count(u"resetSnoreConfirmation"_qs);
        model.acknowledgeAlarm();
        QCOMPARE(rig->audio.calls.count(u"resetSnoreConfirmation"_qs), resets);
        QCOMPARE(rig->audio.current.state, SnoreListenState::confirmed);
        rig->advance(1500ms);
        QVERIFY(!model.alarming());
        rig->advance(1s);
        QVERIFY(model.alarming());
    }

    // The mask-off notification goes with its alarm: acknowledged, stopped, or the night left (this
    // platform's sleep). A night that ends with no alarm ringing takes nothing away.
    void alarmNotificationGoesWithItsAlarm_data() {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("ringing");
        QTest::newRow("acknowledged") << u"acknowledge"_qs << true;
        QTest::newRow("stopped while ringing") << u"stop"_qs << true;
        QTest::newRow("left while ringing") << u"leave"_qs << true;
        QTest::newRow("stopped, quiet") << u"stop"_qs << false;
        QTest::newRow("left, quiet") << u"leave"_qs << false;
    }
    void alarmNotificationGoesWithItsAlarm() {
        QFETCH(QString, end);
        QFETCH(bool, ringing);
        GuardModel& model = rig->m();
        armedNight();
        if (ringing) {
            rig->audio.current = snoring(8000);
            rig->advance(1s);
            QVERIFY(model.alarming());
            rig->drainLong();
            QCOMPARE(rig->posted().count(u"mask-off"_qs), 1);
        }
        if (end == u"acknowledge"_qs) {
            model.acknowledgeAlarm();
        } else if (end == u"stop"_qs) {
            rig->stopNight();
        } else {
            auto left = startTask(model.leaveForegroundAsync());
            for (int i = 0; i < 30 && !left->done; ++i)
                rig->drain();
        }
        rig->drainLong();
        QCOMPARE(rig->notifier.withdrawn, ringing ? QStringList{u"mask-off"_qs} : QStringList());
    }

    // A stop that silenced a ringing alarm is recorded as such: the rest of that night went unguarded.
    // A stop after the alarm was acknowledged, or in a quiet night, is a plain stop.
    void stopDuringAnAlarmIsRecordedAsSuch_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("duringAlarm");
        QTest::newRow("ringing") << u"ring"_qs << true;
        QTest::newRow("acknowledged first") << u"acknowledge"_qs << false;
        QTest::newRow("quiet night") << u"quiet"_qs << false;
    }
    void stopDuringAnAlarmIsRecordedAsSuch() {
        QFETCH(QString, before);
        QFETCH(bool, duringAlarm);
        GuardModel& model = rig->m();
        armedNight();
        if (before != u"quiet"_qs) {
            rig->audio.current = snoring(8000);
            rig->advance(1s);
            QVERIFY(model.alarming());
        }
        if (before == u"acknowledge"_qs)
            model.acknowledgeAlarm();
        rig->stopNight();
        QCOMPARE(model.phase(), GuardPhase::stopped);
        QVERIFY(!model.alarming());
        const QString expected = duringAlarm ? model.l10n().logStoppedDuringAlarm() : model.l10n().logStopped();
        QCOMPARE(rig->notes(u"guard"_qs).last(), expected);
        // In the session log as in the event file.
        QVERIFY(rig->logLines().contains(expected));
    }

    // Leaving the foreground is the machine going to sleep here, and the notification says so; waking
    // from it records the new night that starts by itself, or else replaces that notification with
    // the news that the night ended.
    void sleepAndWakingAreTold() {
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        armedNight();
        auto left = startTask(model.leaveForegroundAsync());
        for (int i = 0; i < 30 && !left->done; ++i)
            rig->drain();
        QCOMPARE(rig->notes(u"guard"_qs).last(), text.logLeft());
        QCOMPARE(rig->notifier.posts.back().identifier, u"left-foreground"_qs);
        QCOMPARE(rig->notifier.posts.back().title, text.notifySleptTitle());
        QCOMPARE(rig->notifier.posts.back().body, text.notifySleptBody());

        model.wokeAfterSleepEndedNight(false);
        rig->drainLong();
        QCOMPARE(rig->posted(), (QStringList{u"left-foreground"_qs, u"left-foreground"_qs}));
        QCOMPARE(rig->notifier.posts.back().title, text.notifyWokeTitle());
        QCOMPARE(rig->notifier.posts.back().body, text.notifyWokeBody());
        QCOMPARE(rig->notes(u"guard"_qs).last(), text.logLeft());

        model.wokeAfterSleepEndedNight(true);
        rig->drainLong();
        QCOMPARE(rig->notes(u"guard"_qs).last(), text.logWokeNewNight());
        QCOMPARE(rig->posted().size(), 2);
    }

    void beginAlarmGuards_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("rings");
        QTest::newRow("settle minute") << u"settle"_qs << false;
        QTest::newRow("not guarding") << u"stopped"_qs << false;
        QTest::newRow("already alarming") << u"alarming"_qs << false;
        QTest::newRow("1.9 s after acknowledging") << u"ack1.9"_qs << false;
        QTest::newRow("2.0 s after acknowledging") << u"ack2.0"_qs << true;
        QTest::newRow("2.1 s after acknowledging") << u"ack2.1"_qs << true;
    }

    // Checks run on whole seconds of the night (the guard timer) and on the loop's slices.
    void beginAlarmGuards() {
        QFETCH(QString, situation);
        QFETCH(bool, rings);
        GuardModel& model = rig->m();
        rig->startNight();
        if (situation == u"settle") {
            rig->audio.current = snoring(9000);
            rig->advance(50s);
            QCOMPARE(model.alarming(), rings);
            QCOMPARE(alarmLines(), 0);
            return;
        }
        rig->advance(61s);
        if (situation == u"stopped") {
            rig->stopNight();
            rig->audio.current = snoring(9000);
            rig->advance(5s);
            QCOMPARE(model.alarming(), rings);
            QCOMPARE(alarmLines(), 0);
            return;
        }
        rig->audio.current = snoring(9000);
        rig->advance(1s); // 62 s: rings
        QVERIFY(model.alarming());
        if (situation == u"alarming") {
            const auto generation = model.alarmGeneration();
            rig->advance(10s);
            rig->drainLong();
            QCOMPARE(model.alarmGeneration(), generation);
            QCOMPARE(alarmLines(), 1);
            QCOMPARE(rig->posted().count(u"mask-off"_qs), 1);
            return;
        }
        const double after = situation.mid(3).toDouble();
        // Acknowledge `after` seconds before the check at 65 s.
        rig->advance(std::chrono::milliseconds(std::llround((3.0 - after) * 1000.0)));
        model.acknowledgeAlarm();
        rig->advance(std::chrono::milliseconds(std::llround(after * 1000.0)));
        QCOMPARE(model.alarming(), rings);
        QCOMPARE(alarmLines(), rings ? 2 : 1);
    }

    void acknowledgingBeforeTheSirenIsPreparedKeepsItOff() {
        GuardModel& model = rig->m();
        armedNight();
        rig->audio.queue.setHolding(true);
        rig->audio.current = snoring(9000);
        rig->advance(1s);
        rig->drainLong();
        QVERIFY(model.alarming());
        QCOMPARE(rig->audio.queue.waitingNames(), QStringList{u"prepareSessionForAlarm"_qs});
        model.acknowledgeAlarm();
        rig->audio.queue.setHolding(false);
        rig->drainLong();
        QVERIFY(!rig->audio.calls.contains(u"playAlarmOnMain"_qs));
        QCOMPARE(rig->posted().count(u"mask-off"_qs), 1);
    }

    void acknowledgingWithoutAnAlarmDoesNothing() {
        GuardModel& model = rig->m();
        armedNight();
        const auto generation = model.alarmGeneration();
        model.acknowledgeAlarm();
        QCOMPARE(model.alarmGeneration(), generation);
        QVERIFY(!model.ignoreUntil());
        QVERIFY(!rig->logLines().contains(model.l10n().logAlarmStopped()));
    }

    void silentSirenIsRecordedAndTheAlarmStays_data() {
        QTest::addColumn<bool>("playsAtFirst");
        QTest::newRow("cannot start") << false;
        QTest::newRow("stops later") << true;
    }
    // Whenever the siren first cannot play, the line and its event (with the system's reason) are
    // written once for that alarm; the alarm stays raised.
    void silentSirenIsRecordedAndTheAlarmStays() {
        QFETCH(bool, playsAtFirst);
        GuardModel& model = rig->m();
        rig->audio.sirenPlays = playsAtFirst;
        armedNight();
        rig->audio.current = snoring(9000);
        rig->advance(1s);
        rig->drainLong();
        QVERIFY(model.alarming());
        if (playsAtFirst) {
            QCOMPARE(rig->logLines().count(model.l10n().logAlarmSilent()), 0);
            QVERIFY(rig->audio.failSiren(u"the sound server failed or went away"_qs));
            rig->drainLong();
        }
        QCOMPARE(rig->logLines().count(model.l10n().logAlarmSilent()), 1);
        const QString reason =
            playsAtFirst ? u"the sound server failed or went away"_qs : u"no sound output"_qs;
        int withReason = 0;
        for (const QJsonObject& event : rig->events())
            withReason += event.value(u"reason"_qs).toString() == reason ? 1 : 0;
        QCOMPARE(withReason, 1);
        // Its retries failing again add nothing.
        QVERIFY(!rig->audio.failSiren(u"no sound output"_qs));
    }

    void volumeWarning_data() {
        QTest::addColumn<float>("volume");
        QTest::addColumn<int>("percent"); // -1: no warning
        QTest::newRow("0.3") << 0.3f << -1;
        QTest::newRow("0.25") << 0.25f << 25;
        QTest::newRow("silent") << 0.0f << 0;
    }

    void volumeWarning() {
        QFETCH(float, volume);
        QFETCH(int, percent);
        GuardModel& model = rig->m();
        rig->audio.volume = volume;
        rig->startNight();
        if (percent < 0)
            QVERIFY(!model.volumeWarning());
        else
            QCOMPARE(model.volumeWarning(), model.l10n().volumeLow(percent));
        // A later start with adequate volume takes the warning away.
        rig->stopNight();
        rig->audio.volume = 1.0f;
        rig->startNight();
        QVERIFY(!model.volumeWarning());
    }

    void longWearReminder_data() {
        QTest::addColumn<int>("wornSeconds");
        QTest::addColumn<int>("hours");
        QTest::newRow("12 hours") << 43200 << 12;
        QTest::newRow("14 hours") << 50400 << 14;
    }

    void longWearReminder() {
        QFETCH(int, wornSeconds);
        QFETCH(int, hours);
        GuardModel& model = rig->m();
        rig->startNight();
        rig->advance(64s); // the round at 64 s starts the wear episode
        rig->scheduler.leap(std::chrono::seconds(wornSeconds - 8));
        rig->sounds.played.clear();
        rig->advance(8s);
        const QString text = model.l10n().longWearReminder(hours);
        QCOMPARE(model.longWearNote(), text);
        const QList<QJsonObject> wear = rig->events(u"wear"_qs);
        QCOMPARE(wear.size(), 1);
        QCOMPARE(wear[0].value(u"note"_qs).toString(), text);
        QCOMPARE(wear[0].value(u"vote"_qs).toString(), u"MASK_ON"_qs);
        QCOMPARE(wear[0].value(u"wear_seconds"_qs).toInteger(), qint64(wornSeconds));
        QCOMPARE(wear[0].value(u"alert"_qs).toString(), u"continuous_wear_12h"_qs);
        QVERIFY(rig->sounds.played.size() >= 2);
        QCOMPARE(rig->sounds.played.back(), SystemSound::alertTone);
        QCOMPARE(rig->sounds.played[rig->sounds.played.size() - 2], SystemSound::vibrate);
        rig->drainLong();
        QCOMPARE(rig->posted().count(u"long-wear"_qs), 1);
        // A mask-off vote ends the episode and its note.
        rig->relay.answers.push(fakeLabel(FrameVote::maskOff));
        rig->advance(8s);
        QVERIFY(!model.longWearNote());
    }

    // The loop is suspended in one long round (a still that does not come): the controller's own timer
    // still ticks the watchdog, which trips once when more than three intervals pass without a
    // judgment.
    void watchdogTripsOncePerStall_data() {
        QTest::addColumn<int>("judgedAtMs");
        QTest::addColumn<int>("checkAt");
        QTest::addColumn<bool>("stale");
        QTest::newRow("24.0 s") << 0 << 24 << false;
        QTest::newRow("24.5 s") << 500 << 25 << true;
    }

    void watchdogTripsOncePerStall() {
        QFETCH(int, judgedAtMs);
        QFETCH(int, checkAt);
        QFETCH(bool, stale);
        GuardModel& model = rig->m();
        rig->camera.videoQueue.setHolding(true);
        auto start = startTask(model.startAsync());
        rig->drainLong();
        rig->advance(std::chrono::milliseconds(judgedAtMs));
        rig->camera.videoQueue.release(); // the first still: judged now
        rig->drainLong();
        QVERIFY(start->done);
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(0));
        rig->sounds.played.clear();
        rig->advance(std::chrono::milliseconds(checkAt * 1000 - judgedAtMs));
        QCOMPARE(rig->camera.videoQueue.waitingCount(), 1); // the second round waits for its still
        QCOMPARE(model.watchdogStale(), stale);
        QCOMPARE(rig->played(SystemSound::vibrate), stale ? 1 : 0);
        QCOMPARE(rig->logLines().count(model.l10n().guardStalled()), stale ? 1 : 0);
        if (!stale)
            return;
        QCOMPARE(model.roundNote(), model.l10n().guardStalled());
        QCOMPARE(model.guardHealth().reason, GuardFailureReason::stall);
        rig->advance(30s);
        rig->drainLong();
        QCOMPARE(rig->played(SystemSound::vibrate), 1);
        QCOMPARE(rig->posted().count(u"guard-failed"_qs), 1);
        QCOMPARE(rig->logLines().count(model.l10n().guardStalled()), 1);
        // A judgment clears the trip; a later stall alerts again.
        rig->camera.videoQueue.release();
        rig->drainLong();
        QVERIFY(!model.watchdogStale());
        QVERIFY(!model.guardHealth().tripped);
        rig->advance(40s);
        QCOMPARE(rig->logLines().count(model.l10n().guardStalled()), 2);
    }

    // A cloud round that outlasts its minute does not silence the snore cue.
    void snoreRingsDuringALongCloudRound() {
        GuardModel& model = rig->m();
        armedNight();
        rig->relay.queue.setHolding(true);
        rig->advance(3s); // the round at 64 s now waits for the cloud
        QCOMPARE(rig->relay.queue.waitingCount(), 1);
        rig->audio.current = snoring(7000);
        rig->advance(1s);
        QVERIFY(model.alarming());
    }
};

SOMVALE_TEST(TestGuardModelAlarm)
#include "test_guard_model_alarm.moc"
