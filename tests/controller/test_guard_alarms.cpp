#include "test_guard_model_rig.h"

#include "policies/alarm_decision.h"
#include "policies/snore_fusion.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

// The mask-off alarm: when it may begin, the siren behind it, silencing it, the snore-only path, the
// volume warning and the continuous-wear reminder.
class TestGuardAlarms : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    // A night past its settle minute: rounds at 0, 8, ... 64 s saw the mask on.
    void armedNight() {
        rig->startNight();
        rig->advance(64s);
        QVERIFY(rig->m().alarmArmed());
    }
    // Two mask-off rounds (72 and 80 s) ring the alarm; the relay keeps answering mask-off.
    void ring() {
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        rig->advance(16s);
        rig->drainLong();
        QVERIFY(rig->m().alarming());
    }
    // The alarm line of a camera decision on two mask-off answers, with no snore heard.
    [[nodiscard]] QString cameraAlarmLine() const {
        const L10n text = rig->m().l10n();
        const AlarmDecision decision = SnoreFusion::fuse(true, FrameVote::maskOff, false, 0);
        return text.logAlarm(
            text.decisionLine(decision, text.cloudReason(FrameVote::maskOff, u"MASK_OFF"_qs)));
    }
    [[nodiscard]] int maskOffPosts() const { return static_cast<int>(rig->posted().count(u"mask-off"_qs)); }
    [[nodiscard]] int calls(const QString& name) const {
        return static_cast<int>(rig->audio.calls.count(name));
    }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        // Held calls end before the fakes go, so nothing resumes after the rig.
        rig->relay.queue.setHolding(false);
        rig->audio.queue.setHolding(false);
        rig->drain();
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void alarmRaisesSirenRecordAndNotification() {
        GuardModel& model = rig->m();
        armedNight();
        const auto generation = model.alarmGeneration();
        ring();
        QCOMPARE(model.alarmGeneration(), generation + 1);
        QCOMPARE(calls(u"prepareSessionForAlarm"_qs), 1);
        QCOMPARE(calls(u"playAlarmOnMain"_qs), 1);
        QVERIFY(rig->audio.alarmPlaying);
        QCOMPARE(maskOffPosts(), 1);
        const LocalNotification& post = rig->notifier.posts.back();
        QCOMPARE(post.identifier, u"mask-off"_qs);
        QCOMPARE(post.title, model.l10n().notifyAlarmTitle());
        QCOMPARE(post.body, model.l10n().notifyAlarmBody());
        QVERIFY(model.lastReadout()->alarmed);
        QCOMPARE(rig->logLines().count(cameraAlarmLine()), 1);
        const QList<QJsonObject> events = rig->events();
        const auto line = std::find_if(events.begin(), events.end(), [this](const QJsonObject& e) {
            return e.value(u"note"_qs).toString() == cameraAlarmLine();
        });
        QVERIFY(line != events.end());
        QCOMPARE(line->value(u"kind"_qs).toString(), u"lifecycle"_qs);
        QVERIFY(!line->contains(u"vote"_qs));
    }

    // A still captured in the settle minute whose answer arrives after it does not ring: the capture
    // time counts.
    void settleMinuteStillAnsweredLaterDoesNotRing() {
        GuardModel& model = rig->m();
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        rig->startNight();
        rig->advance(48s);
        rig->relay.queue.setHolding(true);
        rig->advance(8s); // the still of 56 s waits for its answer
        QCOMPARE(rig->relay.queue.waitingCount(), 1);
        rig->advance(5s);
        QVERIFY(model.alarmArmed());
        const auto generation = model.alarmGeneration();
        rig->relay.queue.setHolding(false);
        rig->drainLong();
        QVERIFY(!model.alarming());
        QCOMPARE(model.alarmGeneration(), generation);
        QCOMPARE(model.debouncer().maskOffStreak(), std::int64_t(0));
        QCOMPARE(rig->logLines().count(cameraAlarmLine()), 0);
        QCOMPARE(maskOffPosts(), 0);
    }

    // Hours pass between two mask-on rounds, so an episode begun at 64 s has lasted `worn` seconds at
    // the next round's capture.
    void longWearReminder_data() {
        QTest::addColumn<double>("worn");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("wearSeconds");
        QTest::newRow("half a second past 12 hours") << 43200.5 << 12 << 43201;
        QTest::newRow("49,999 s") << 49999.0 << 13 << 49999;
    }
    void longWearReminder() {
        QFETCH(double, worn);
        QFETCH(int, hours);
        QFETCH(int, wearSeconds);
        GuardModel& model = rig->m();
        armedNight();
        QVERIFY(!model.longWearNote());
        rig->scheduler.leap(std::chrono::milliseconds(std::llround((worn - 8.0) * 1000.0)));
        rig->advance(7999ms); // the watchdog sees the jump and alerts on its own
        const std::size_t sounds = rig->sounds.played.size();
        const int wear = rig->events(u"wear"_qs).size();
        rig->advance(1ms);
        rig->drainLong();
        const QString text = model.l10n().longWearReminder(hours);
        QCOMPARE(model.longWearNote(), text);
        const QList<QJsonObject> reminders = rig->events(u"wear"_qs);
        QCOMPARE(reminders.size(), wear + 1);
        const QJsonObject line = reminders.last();
        QCOMPARE(line.value(u"note"_qs).toString(), text);
        QCOMPARE(line.value(u"vote"_qs).toString(), u"MASK_ON"_qs);
        QCOMPARE(line.value(u"wear_seconds"_qs).toInteger(), qint64(wearSeconds));
        QCOMPARE(line.value(u"alert"_qs).toString(), u"continuous_wear_12h"_qs);
        QCOMPARE(rig->logLines().count(text), 1);
        const std::vector<SystemSound> played(rig->sounds.played.begin() + std::ptrdiff_t(sounds),
                                              rig->sounds.played.end());
        QCOMPARE(played, (std::vector<SystemSound>{SystemSound::vibrate, SystemSound::alertTone}));
        QCOMPARE(rig->notifier.posts.back().identifier, u"long-wear"_qs);
        QCOMPARE(rig->notifier.posts.back().title, model.l10n().longWearTitle());
        QCOMPARE(rig->notifier.posts.back().body, text);
        // Once per episode.
        rig->advance(16s);
        QCOMPARE(rig->events(u"wear"_qs).size(), wear + 1);
        QCOMPARE(rig->posted().count(u"long-wear"_qs), 1);
    }

    // Snoring confirmed during the settle minute does not ring, not even at the instant the minute
    // ends (the controller's one-second tick lands right on it); the confirmation starts afresh.
    void snoreIsNotHeardInTheSettleMinute() {
        GuardModel& model = rig->m();
        rig->startNight();
        rig->advance(2s);
        rig->audio.current = confirmedSnore(30000);
        rig->advance(58s);
        rig->drainLong();
        QVERIFY(model.alarmArmed());
        QVERIFY(!model.alarming());
        rig->advance(1s);
        QVERIFY(!model.alarming());
        QVERIFY(!rig->audio.calls.contains(u"prepareSessionForAlarm"_qs));
        rig->audio.current = confirmedSnore(6000);
        rig->advance(1s);
        QVERIFY(model.alarming());
    }
};

SOMVALE_TEST(TestGuardAlarms)
#include "test_guard_alarms.moc"
