#include "test_guard_model_rig.h"

#include "cloud/relay_error.h"
#include "controller/circuit_store.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

RelayError relayStatus(std::int64_t status) {
    RelayHTTPError failure;
    failure.status = status;
    return RelayError::http(failure);
}

} // namespace

// One night from start to leaving the foreground, with the real rules, records and catalogue over
// fake devices and classifiers, in virtual time.
class TestGuardModelWholeNight : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    void round() { rig->advance(8s); }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->preferences.setString(GuardModel::Key::language, u"en"_qs);
        rig->make();
    }
    void cleanup() {
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void wholeNight() {
        GuardModel& model = rig->m();
        const L10n text = model.l10n();

        // Start in rear mode: the torch lights.
        rig->runFillMode(FillLightMode::rearAmbient);
        rig->startNight(); // round at 0 s
        QCOMPARE(model.phase(), GuardPhase::guarding);
        QVERIFY(model.torchEnabled());
        QVERIFY(rig->camera.calls.contains(u"start(back, on, 0.02)"_qs));
        QVERIFY(model.showsAimPreview());

        // The settle minute: mask-off votes ring nothing and do not count toward the pause.
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        for (int i = 0; i < 7; ++i)
            round(); // 8 ... 56 s
        QVERIFY(!model.alarming());
        QVERIFY(model.settling());
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOn));
        rig->advance(4s); // 60 s: armed
        QVERIFY(model.alarmArmed());
        QVERIFY(!model.showsAimPreview());
        QCOMPARE(rig->logLines().count(text.settleDone()), 1);
        rig->advance(4s); // 64 s: mask on

        // Two mask-off votes ring; acknowledging needs two fresh votes for the next ring.
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
        round(); // 72
        QVERIFY(!model.alarming());
        round(); // 80: rings
        QVERIFY(model.alarming());
        rig->drainLong();
        QCOMPARE(rig->posted().count(u"mask-off"_qs), 1);
        QVERIFY(rig->audio.alarmPlaying);
        model.acknowledgeAlarm();
        QVERIFY(!rig->audio.alarmPlaying);
        round(); // 88: one fresh vote
        QVERIFY(!model.alarming());
        round(); // 96: rings again
        QVERIFY(model.alarming());
        model.acknowledgeAlarm();

        // Ten counted mask-off votes in a row pause the uploads; every second fresh vote rings.
        for (int i = 0; i < 6; ++i) {
            round(); // 104 ... 144
            QCOMPARE(model.alarming(), i % 2 == 1);
            if (model.alarming())
                model.acknowledgeAlarm();
        }
        QVERIFY(!model.uploadEnabled());
        QCOMPARE(rig->notes(u"upload"_qs), QStringList{text.uploadStopped(10, 10)});
        const int relayCalls = rig->relay.calls.size();
        const int alarmsBefore = rig->posted().count(u"mask-off"_qs);
        round(); // 152: a paused round after mask-off rings again, without a cloud call
        QVERIFY(model.lastReadout()->cloudPaused);
        QCOMPARE(model.lastReadout()->vote, FrameVote::maskOff);
        QCOMPARE(rig->relay.calls.size(), relayCalls);
        QVERIFY(model.alarming());
        QCOMPARE(rig->logLines().count(text.logAlarm(text.pausedAlarm())), 1);
        rig->drainLong();
        QCOMPARE(rig->posted().count(u"mask-off"_qs), alarmsBefore + 1);
        model.acknowledgeAlarm();

        // The user puts the mask back on and resumes.
        model.resumeUpload();
        QVERIFY(model.uploadEnabled());
        QCOMPARE(model.resumeRemaining(), std::int64_t(9));
        rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOn));

        // A quota refusal is a judgment and no failure.
        rig->relay.answers.pushFailure(relayStatus(429));
        round(); // 160
        QCOMPARE(rig->cycles().last().value(u"error"_qs).toString(), u"quota_retry"_qs);
        QCOMPARE(model.consecutiveFailures(), std::int64_t(0));
        QVERIFY(model.relayClassifyCapped());

        // Two 503s open the circuit; the rounds skip the cloud; a probe 60 s later closes it.
        rig->relay.answers.pushFailure(relayStatus(503));
        rig->relay.answers.pushFailure(relayStatus(503));
        round(); // 168
        round(); // 176: opens
        QCOMPARE(rig->notes(u"circuit"_qs), QStringList{text.circuitOpened()});
        const int callsWhileOpen = rig->relay.calls.size();
        for (int i = 0; i < 7; ++i)
            round(); // 184 ... 232: skips
        QCOMPARE(rig->relay.calls.size(), callsWhileOpen);
        QCOMPARE(rig->cycles().last().value(u"error"_qs).toString(), u"circuit_skip"_qs);
        round(); // 240: probe
        QCOMPARE(rig->relay.calls.size(), callsWhileOpen + 1);
        QCOMPARE(rig->notes(u"circuit"_qs), (QStringList{text.circuitOpened(), text.circuitClosed()}));
        QVERIFY(rig->logLines().contains(text.cloudProbe()));

        // An inactive spell: no rounds, then the night goes on.
        const int rounds = rig->rounds();
        rig->lifecycle.setPhase(LifecyclePhase::inactive);
        rig->advance(20s);
        QCOMPARE(rig->rounds(), rounds);
        rig->lifecycle.setPhase(LifecyclePhase::active);
        rig->advance(10s);
        QVERIFY(rig->rounds() > rounds);
        QCOMPARE(model.liveLoops(), 1);

        // Leaving the foreground stops everything and says so.
        rig->lifecycle.setPhase(LifecyclePhase::background);
        QVERIFY(runTask(model.leaveForegroundAsync()).done);
        rig->drainLong();
        QCOMPARE(model.phase(), GuardPhase::leftForeground);
        QVERIFY(!model.cameraLive());
        QVERIFY(!model.torchEnabled());
        QVERIFY(!model.torchHardwareOn());
        QVERIFY(!rig->camera.running);
        QVERIFY(!rig->idle.isIdleTimerDisabled());
        QCOMPARE(rig->posted().count(u"left-foreground"_qs), 1);
        QCOMPARE(rig->notes(u"guard"_qs).last(), text.logLeft());
        rig->advance(60s);
        QCOMPARE(model.liveLoops(), 0);

        // The records: every line whole, every session line also an event, in order.
        QFile file(QDir(rig->folder.path()).filePath(u"MaskFrames/night-events.jsonl"_qs));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> raw = file.readAll().split('\n');
        QVERIFY(raw.last().isEmpty()); // ends with a line break
        QStringList eventNotes;
        for (int i = 0; i + 1 < raw.size(); ++i) {
            QJsonParseError error;
            const QJsonObject event = QJsonDocument::fromJson(raw[i], &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            QVERIFY(event.contains(u"time"_qs) && event.contains(u"sleep_day"_qs));
            if (i > 0 && event.contains(u"note"_qs))
                eventNotes.append(event.value(u"note"_qs).toString());
        }
        QCOMPARE(eventNotes, rig->systemLog.lines);
        // The session log keeps the newest 200 of those lines.
        const QStringList lines = rig->logLines();
        const QStringList mirrored = rig->systemLog.lines;
        QCOMPARE(lines.size(), std::min<qsizetype>(200, mirrored.size() + 1));
        const qsizetype tail = lines.size() - 1;
        QCOMPARE(lines.mid(1), mirrored.mid(mirrored.size() - tail));

        // The archive keeps the newest 12 frames, each with its picture and sidecar.
        const QList<ArchiveItem> items = rig->archived();
        QCOMPARE(items.size(), 12);
        for (const ArchiveItem& item : items)
            QVERIFY(item.jpeg && !item.jpeg->isEmpty());
        QCOMPARE(rig->sidecars().size(), 12);
        QCOMPARE(CircuitStore::load(rig->preferences).consecutiveFailures, std::int64_t(0));
    }
};

SOMVALE_TEST(TestGuardModelWholeNight)
#include "test_guard_model_whole_night.moc"
