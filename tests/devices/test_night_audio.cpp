#include "devices/night_audio.h"
#include "devices/siren.h"

#include "support/fake_audio_rig.h"
#include "support/test_registry.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <cmath>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

namespace {

// Rings the alarm and collects every reason the siren gave for not playing.
struct SilentReasons {
    std::shared_ptr<QStringList> reasons = std::make_shared<QStringList>();
    void ring(NightAudio& audio) const {
        audio.playAlarmOnMain([list = reasons](const QString& reason) { list->append(reason); });
    }
};

bool ringsAndPlays(NightAudio& audio) {
    SilentReasons silent;
    silent.ring(audio);
    return silent.reasons->isEmpty();
}

const float snoreLevel = 600.5f / 32767.0f;
const std::vector<float> snoreWindow(24000, snoreLevel); // one window at 48 kHz
const std::vector<float> silentWindow(24000, 0.0f);

const QStringList startSteps{
    QStringLiteral("session.category playAndRecord speaker"),
    QStringLiteral("session.activate"),
    QStringLiteral("session.overrideSpeaker"),
    QStringLiteral("input.installTap"),
    QStringLiteral("input.prepare"),
    QStringLiteral("input.start"),
};

SnoreSnapshot only(SnoreListenState state) {
    SnoreSnapshot snapshot;
    snapshot.state = state;
    return snapshot;
}

// Listens through four snore-like windows, 700 ms apart: confirmed.
void confirmSnoring(FakeAudioRig& rig) {
    for (int i = 0; i < 4; ++i) {
        rig.scheduler.advance(700ms);
        rig.deliver(snoreWindow, 48000);
    }
    QCOMPARE(rig.audio->snapshot().state, SnoreListenState::confirmed);
}

struct ResumeProbe {
    bool resumed = false;
    QThread* resumedOn = nullptr;
};

QCoro::Task<> startAndRecord(NightAudio* audio, ResumeProbe* probe) {
    auto starting = audio->startSnore();
    co_await starting;
    probe->resumedOn = QThread::currentThread();
    probe->resumed = true;
}

// The notes the listener tells, collected from the snore queue.
struct ListenNotes {
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<QStringList> notes = std::make_shared<QStringList>();
    explicit ListenNotes(NightAudio& audio) {
        audio.setListenHandler([mutex = mutex, notes = notes](const QString& note) {
            std::lock_guard lock(*mutex);
            notes->append(note);
        });
    }
    [[nodiscard]] QStringList taken() const {
        std::lock_guard lock(*mutex);
        return std::exchange(*notes, {});
    }
};

// Lets the snore queue run what is due, and the input's word that a start brought about.
void settle(FakeAudioRig& rig) {
    rig.drain();
    rig.drain();
}

} // namespace

// The listener's start, stop and confirmation reset, and the alarm's siren and vibration.
class TestNightAudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createdOff() {
        FakeAudioRig rig;
        QCOMPARE(rig.audio->snapshot(), SnoreSnapshot::off);
        QVERIFY(rig.log->entries().isEmpty());
    }

    void startOutcomes_data() {
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<bool>("inputAvailable");
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("channels");
        QTest::addColumn<bool>("engineStarts");
        QTest::addColumn<SnoreListenState>("state");
        QTest::addColumn<QStringList>("steps");
        const QStringList session = startSteps.mid(0, 3);
        QTest::newRow("listening") << true << true << 48000.0 << qint64(1) << true
                                   << SnoreListenState::listening << startSteps;
        QTest::newRow("not authorised")
            << false << true << 48000.0 << qint64(1) << true << SnoreListenState::denied << QStringList{};
        QTest::newRow("no input") << true << false << 48000.0 << qint64(1) << true
                                  << SnoreListenState::unavailable << QStringList{};
        QTest::newRow("rate 0") << true << true << 0.0 << qint64(1) << true << SnoreListenState::unavailable
                                << session;
        QTest::newRow("no channels") << true << true << 48000.0 << qint64(0) << true
                                     << SnoreListenState::unavailable << session;
        QTest::newRow("engine fails")
            << true << true << 48000.0 << qint64(1) << false << SnoreListenState::unavailable
            << startSteps + QStringList{QStringLiteral("input.removeTap")};
    }
    void startOutcomes() {
        QFETCH(bool, authorized);
        QFETCH(bool, inputAvailable);
        QFETCH(double, rate);
        QFETCH(qint64, channels);
        QFETCH(bool, engineStarts);
        QFETCH(SnoreListenState, state);
        QFETCH(QStringList, steps);
        FakeAudioRig rig;
        rig.input->setAuthorized(authorized);
        rig.session->setInputAvailable(inputAvailable);
        rig.input->setFormat({rate, channels});
        rig.input->setStartSucceeds(engineStarts);
        rig.start();
        QCOMPARE(rig.audio->snapshot(), only(state));
        QCOMPARE(rig.log->take(), steps);
        QCOMPARE(rig.input->hasTap(), state == SnoreListenState::listening);
        if (state == SnoreListenState::listening)
            QCOMPARE(rig.input->tapBufferFrames(), 4096);
    }

    // A play-and-record session that cannot be set falls back to playback and listening goes on.
    void sessionFallsBackToPlayback() {
        FakeAudioRig rig;
        rig.session->setPlayAndRecordFails(true);
        rig.start();
        QCOMPARE(rig.audio->snapshot().state, SnoreListenState::listening);
        QCOMPARE(rig.log->take(), (QStringList{QStringLiteral("session.category playAndRecord speaker"),
                                               QStringLiteral("session.category playback"),
                                               QStringLiteral("session.activate")} +
                                   startSteps.mid(3)));
    }

    // The caller resumes on its own thread through its event queue, never inside the call.
    void resumesThroughTheEventQueue() {
        FakeAudioRig rig;
        ResumeProbe probe;
        auto task = startAndRecord(rig.audio.get(), &probe);
        // Wait for the queue's work without running this thread's event loop.
        QDeadlineTimer deadline(5000);
        while (rig.audio->snapshot().state != SnoreListenState::listening && !deadline.hasExpired())
            QThread::msleep(1);
        QThread::msleep(20);
        QVERIFY(!probe.resumed);
        QTRY_VERIFY(probe.resumed);
        QCOMPARE(probe.resumedOn, QThread::currentThread());
    }

    // A start while the engine runs republishes the tracker with the stored level: it resets nothing.
    void secondStartKeepsTheTracker() {
        FakeAudioRig rig;
        rig.start();
        confirmSnoring(rig);
        rig.scheduler.advance(700ms);
        rig.deliver(silentWindow, 48000);
        const SnoreSnapshot before = rig.audio->snapshot();
        rig.log->take();

        rig.scheduler.advance(700ms);
        rig.start();
        QCOMPARE(rig.audio->snapshot(), before);
        QVERIFY(rig.log->entries().isEmpty());
        rig.deliver(snoreWindow, 48000);
        QCOMPARE(rig.audio->snapshot().windows, 6);
    }

    // A refused start changes the snapshot only: the running engine's next window republishes.
    void refusedStartLeavesTheEngineRunning() {
        FakeAudioRig rig;
        rig.start();
        rig.deliver(snoreWindow, 48000);
        rig.input->setAuthorized(false);
        rig.start();
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::denied));
        QVERIFY(rig.input->isRunning());
        rig.scheduler.advance(700ms);
        rig.deliver(snoreWindow, 48000);
        QCOMPARE(rig.audio->snapshot().state, SnoreListenState::listening);
        QCOMPARE(rig.audio->snapshot().windows, 2);
    }

    // An engine found stopped is set up again from scratch, with a fresh tracker.
    void startReinstallsAStoppedEngine() {
        FakeAudioRig rig;
        rig.start();
        rig.deliver(snoreWindow, 48000);
        rig.input->haltBySystem();
        rig.log->take();
        rig.start();
        QCOMPARE(rig.log->take(), QStringList{QStringLiteral("input.removeTap")} + startSteps);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::listening));
    }

    void stopEndsOff() {
        FakeAudioRig rig;
        rig.stop();
        QCOMPARE(rig.audio->snapshot(), SnoreSnapshot::off);

        rig.start();
        rig.deliver(snoreWindow, 48000);
        rig.log->take();
        rig.stop();
        QCOMPARE(rig.audio->snapshot(), SnoreSnapshot::off);
        QCOMPARE(rig.log->take(),
                 (QStringList{QStringLiteral("input.removeTap"), QStringLiteral("input.stop")}));
        QVERIFY(!rig.input->hasTap());

        // The confirmation reset after a stop leaves the off snapshot alone.
        rig.run(rig.audio->resetSnoreConfirmation());
        QCOMPARE(rig.audio->snapshot(), SnoreSnapshot::off);
    }

    // The thinning phase runs on across a stop; the pause after the last window holds across a start.
    void phaseAndPauseSurviveAStop() {
        FakeAudioRig rig;
        rig.start();
        rig.deliver(snoreWindow, 48000);
        rig.stop();
        rig.start();
        rig.scheduler.advance(100ms);
        rig.deliver(snoreWindow, 48000); // still within the pause after the window
        QCOMPARE(rig.audio->snapshot().windows, 0);

        rig.scheduler.advance(100ms);
        rig.deliver(std::vector<float>(1, snoreLevel), 48000);
        rig.stop();
        rig.start();
        // One sample before the stop plus 23999 after it make a window only if the phase ran on.
        rig.deliver(std::vector<float>(23999, snoreLevel), 48000);
        QCOMPARE(rig.audio->snapshot().windows, 1);
    }

    // The reset clears the confirmation (and every positive, confirmed or not) but keeps the window
    // count and the level until the next window.
    void confirmationReset() {
        FakeAudioRig rig;
        rig.start();
        confirmSnoring(rig);
        const SnoreSnapshot confirmed = rig.audio->snapshot();
        rig.run(rig.audio->resetSnoreConfirmation());
        SnoreSnapshot expected = only(SnoreListenState::listening);
        expected.windows = 4;
        expected.rms = confirmed.rms;
        QCOMPARE(rig.audio->snapshot(), expected);

        rig.scheduler.advance(700ms);
        rig.deliver(snoreWindow, 48000);
        QCOMPARE(rig.audio->snapshot().windows, 1);
        QCOMPARE(rig.audio->snapshot().positives, 1);
        rig.run(rig.audio->resetSnoreConfirmation());
        QCOMPARE(rig.audio->snapshot().positives, 0);
        QCOMPARE(rig.audio->snapshot().windows, 1);
    }

    void alarmSessionPreparation_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("listening keeps recording") << true << startSteps.mid(0, 3);
        QTest::newRow("not listening")
            << false
            << QStringList{QStringLiteral("session.category playback"), QStringLiteral("session.activate")};
    }
    void alarmSessionPreparation() {
        QFETCH(bool, listening);
        QFETCH(QStringList, steps);
        FakeAudioRig rig;
        if (listening)
            rig.start();
        rig.log->take();
        rig.run(rig.audio->prepareSessionForAlarm());
        QCOMPARE(rig.log->take(), steps);
    }

    // The siren loops at full volume; the vibration repeats every 0.8 s until the alarm stops.
    void alarmRingsAndStops() {
        FakeAudioRig rig;
        QVERIFY(ringsAndPlays(*rig.audio));
        QCOMPARE(rig.log->take(),
                 (QStringList{QStringLiteral("session.category playback"), QStringLiteral("session.activate"),
                              QStringLiteral("vibrate"), QStringLiteral("sound.make"),
                              QStringLiteral("sound.loops -1"), QStringLiteral("sound.volume 1"),
                              QStringLiteral("sound.prepare"), QStringLiteral("sound.play")}));
        QCOMPARE(rig.player->lastWav(), Siren::sirenWAV());

        rig.scheduler.advance(799ms);
        QCOMPARE(rig.log->count(QStringLiteral("vibrate")), 0);
        rig.scheduler.advance(1ms);
        QCOMPARE(rig.log->count(QStringLiteral("vibrate")), 1);
        rig.scheduler.advance(1600ms);
        QCOMPARE(rig.log->take().count(QStringLiteral("vibrate")), 3);

        rig.audio->stopAlarm();
        QCOMPARE(rig.log->take(), QStringList{QStringLiteral("sound.stop")});
        QCOMPARE(rig.player->liveSounds(), 0);
        rig.scheduler.advance(5s);
        QVERIFY(rig.log->entries().isEmpty());
    }

    // A second alarm replaces the timer and the player: one vibration per period, one live sound.
    void alarmWhileRinging() {
        FakeAudioRig rig;
        QVERIFY(ringsAndPlays(*rig.audio));
        rig.scheduler.advance(400ms);
        QVERIFY(ringsAndPlays(*rig.audio));
        rig.log->take();
        rig.scheduler.advance(800ms);
        QCOMPARE(rig.log->take(), QStringList{QStringLiteral("vibrate")});
        QCOMPARE(rig.player->liveSounds(), 1);
        rig.audio->stopAlarm();
    }

    void silentAlarm_data() {
        QTest::addColumn<bool>("makeSucceeds");
        QTest::addColumn<bool>("playSucceeds");
        QTest::addColumn<int>("liveWhileRinging");
        QTest::addColumn<QString>("reason");
        QTest::newRow("siren cannot be made")
            << false << false << 0 << u"the siren's sound could not be made"_qs;
        QTest::newRow("siren does not start") << true << false << 1 << u"the siren did not start"_qs;
        QTest::newRow("siren stops later") << true << true << 1 << u"the sound server failed"_qs;
    }
    // A siren that cannot play says why, once per alarm however often its retries fail; the vibration
    // goes on until the alarm is stopped, and a stopped alarm hears nothing more from its siren.
    void silentAlarm() {
        QFETCH(bool, makeSucceeds);
        QFETCH(bool, playSucceeds);
        QFETCH(int, liveWhileRinging);
        QFETCH(QString, reason);
        FakeAudioRig rig;
        rig.player->setMakeSucceeds(makeSucceeds);
        rig.player->setPlaySucceeds(playSucceeds);
        SilentReasons silent;
        silent.ring(*rig.audio);
        rig.player->failPlaying(u"the sound server failed"_qs);
        rig.player->failPlaying(u"no sound output"_qs);
        QCOMPARE(*silent.reasons, QStringList{reason});
        QCOMPARE(rig.player->liveSounds(), liveWhileRinging);
        rig.log->take();
        rig.scheduler.advance(2400ms);
        QCOMPARE(rig.log->take().count(QStringLiteral("vibrate")), 3);
        rig.audio->stopAlarm();
        QCOMPARE(rig.player->liveSounds(), 0);
        rig.scheduler.advance(2400ms);
        QCOMPARE(rig.log->count(QStringLiteral("vibrate")), 0);

        // The next alarm reports its own failure.
        rig.player->setMakeSucceeds(true);
        rig.player->setPlaySucceeds(true);
        SilentReasons next;
        next.ring(*rig.audio);
        rig.player->failPlaying(u"no sound output"_qs);
        QCOMPARE(*next.reasons, QStringList{u"no sound output"_qs});
        QCOMPARE(*silent.reasons, QStringList{reason});
        rig.audio->stopAlarm();
    }

    // What stopping an alarm does for listening, depending on how the microphone came through it.
    void listeningAfterAlarm_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("halted");
        QTest::addColumn<bool>("restarts");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<SnoreListenState>("state");
        QTest::newRow("engine kept running")
            << true << false << true << QStringList{} << SnoreListenState::confirmed;
        QTest::newRow("engine restarted")
            << true << true << true << QStringList{QStringLiteral("input.start")}
            << SnoreListenState::confirmed;
        // A dead microphone must not keep the old confirmation raising the alarm all night.
        QTest::newRow("engine will not restart")
            << true << true << false << QStringList{QStringLiteral("input.start"), QStringLiteral("input.removeTap")}
            << SnoreListenState::unavailable;
        QTest::newRow("not listening") << false << true << true << QStringList{} << SnoreListenState::off;
    }
    void listeningAfterAlarm() {
        QFETCH(bool, listening);
        QFETCH(bool, halted);
        QFETCH(bool, restarts);
        QFETCH(QStringList, steps);
        QFETCH(SnoreListenState, state);
        FakeAudioRig rig;
        rig.start();
        confirmSnoring(rig);
        if (!listening)
            rig.stop();
        rig.run(rig.audio->prepareSessionForAlarm());
        QVERIFY(ringsAndPlays(*rig.audio));
        if (halted)
            rig.input->haltBySystem();
        rig.input->setStartSucceeds(restarts);
        rig.log->take();

        rig.audio->stopAlarm();
        rig.drain();
        QStringList inputSteps;
        for (const QString& entry : rig.log->take())
            if (entry.startsWith(QLatin1String("input.")))
                inputSteps.append(entry);
        QCOMPARE(inputSteps, steps);
        QCOMPARE(rig.audio->snapshot().state, state);
        if (state == SnoreListenState::unavailable)
            QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::unavailable));
    }

    // Listening wanted but without a tap (its last start failed): the stop runs the whole start again.
    void alarmStopRestartsListening() {
        FakeAudioRig rig;
        rig.start();
        rig.input->haltBySystem();
        rig.input->setStartSucceeds(false);
        rig.start();
        QCOMPARE(rig.audio->snapshot().state, SnoreListenState::unavailable);
        QVERIFY(!rig.input->hasTap());

        rig.input->setStartSucceeds(true);
        rig.log->take();
        rig.audio->stopAlarm();
        rig.drain();
        QCOMPARE(rig.log->take(), startSteps);
        rig.drain(); // the input's word that it records comes through the snore queue
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::listening));
    }

    // A microphone that goes in the night (the server dropped its recording, a recording that failed
    // as it started, a start the input refused) is unavailable at once, with no confirmation left;
    // starts are tried again 1, 2, 5, then every 10 s, and the first that records listens again. The
    // loss and the return are told once each, whatever the number of tries.
    void microphoneIsFoundAgain_data() {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<int>("failedRetries");
        QTest::addColumn<QString>("lostNote");
        const QString dropped = NightAudio::lostNote(u"Connection terminated"_qs);
        const QString refused = NightAudio::lostNote(u"Connection refused"_qs);
        const QString notStarted = NightAudio::lostNote(u"the microphone's recording did not start"_qs);
        QTest::newRow("dropped, back at the first try") << u"dropped"_qs << 0 << dropped;
        QTest::newRow("dropped, back after four tries") << u"dropped"_qs << 4 << dropped;
        QTest::newRow("recording fails as it starts") << u"fails at start"_qs << 1 << refused;
        QTest::newRow("start refused") << u"refused"_qs << 2 << notStarted;
    }
    void microphoneIsFoundAgain() {
        QFETCH(QString, loss);
        QFETCH(int, failedRetries);
        QFETCH(QString, lostNote);
        FakeAudioRig rig;
        ListenNotes notes(*rig.audio);
        if (loss == u"dropped"_qs) {
            rig.start();
            confirmSnoring(rig);
            rig.input->loseRecording(u"Connection terminated"_qs);
        } else if (loss == u"fails at start"_qs) {
            rig.input->loseNextStarts(1);
            rig.start();
            --failedRetries; // the start itself was the first failure
        } else {
            rig.input->setStartSucceeds(false);
            rig.start();
        }
        settle(rig);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::unavailable));
        QCOMPARE(notes.taken(), QStringList{lostNote});
        QVERIFY(!rig.input->hasTap());

        if (loss == u"refused"_qs)
            rig.input->setStartSucceeds(true);
        rig.input->loseNextStarts(std::max(0, failedRetries));
        rig.log->take();
        const std::vector<std::chrono::milliseconds> delays{1s, 2s, 5s, 10s, 10s, 10s};
        for (int attempt = 0; attempt <= std::max(0, failedRetries); ++attempt) {
            const auto delay = delays.at(std::size_t(attempt));
            rig.scheduler.advance(delay - 1ms);
            settle(rig);
            QCOMPARE(rig.log->count(u"input.start"_qs), attempt);
            rig.scheduler.advance(1ms);
            settle(rig);
            QCOMPARE(rig.log->count(u"input.start"_qs), attempt + 1);
        }
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::listening));
        QCOMPARE(notes.taken(), QStringList{NightAudio::listeningAgainNote(FakeAudioInput::firstMicrophone.description)});
        rig.deliver(snoreWindow, 48000);
        QCOMPARE(rig.audio->snapshot().windows, 1);
        // Found: nothing more is tried.
        rig.scheduler.advance(60s);
        settle(rig);
        QCOMPARE(rig.log->count(u"input.start"_qs), std::max(0, failedRetries) + 1);
    }

    // A stop while the microphone is being found again ends the tries, and says nothing more; so does
    // a loss reported after listening stopped.
    void stopEndsTheSearch() {
        FakeAudioRig rig;
        ListenNotes notes(*rig.audio);
        rig.start();
        rig.input->loseRecording(u"Connection terminated"_qs);
        settle(rig);
        QCOMPARE(notes.taken().size(), 1);
        rig.stop();
        rig.log->take();
        rig.scheduler.advance(60s);
        settle(rig);
        QCOMPARE(rig.log->count(u"input.start"_qs), 0);
        QCOMPARE(rig.audio->snapshot(), SnoreSnapshot::off);

        rig.start();
        rig.stop();
        rig.input->loseRecording(u"Connection terminated"_qs);
        settle(rig);
        rig.scheduler.advance(60s);
        settle(rig);
        QCOMPARE(notes.taken(), QStringList{});
        QCOMPARE(rig.audio->snapshot(), SnoreSnapshot::off);
    }

    // While the server lists no microphone the tries leave the input alone; once it lists one again,
    // the next try listens.
    void triesWaitForAMicrophone() {
        FakeAudioRig rig;
        rig.start();
        rig.input->loseRecording(u"Connection terminated"_qs);
        settle(rig);
        rig.session->setInputAvailable(false);
        rig.log->take();
        rig.scheduler.advance(30s);
        settle(rig);
        QCOMPARE(rig.log->count(u"input.start"_qs), 0);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::unavailable));
        rig.session->setInputAvailable(true);
        rig.scheduler.advance(10s);
        settle(rig);
        QCOMPARE(rig.log->count(u"input.start"_qs), 1);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::listening));
    }

    // The end of the settle minute forgets what was heard, and publishes what the microphone does:
    // one being found again stays unavailable, a muted one muted, and only a recording one listens.
    void settleResetTellsTheTruth_data() {
        QTest::addColumn<QString>("microphone");
        QTest::addColumn<SnoreListenState>("state");
        QTest::newRow("listening") << u"records"_qs << SnoreListenState::listening;
        QTest::newRow("lost, being found again") << u"lost"_qs << SnoreListenState::unavailable;
        QTest::newRow("lost at the start, being found again") << u"never started"_qs << SnoreListenState::unavailable;
        QTest::newRow("muted") << u"muted"_qs << SnoreListenState::muted;
    }
    void settleResetTellsTheTruth() {
        QFETCH(QString, microphone);
        QFETCH(SnoreListenState, state);
        FakeAudioRig rig;
        if (microphone == u"never started"_qs)
            rig.input->loseNextStarts(1);
        rig.start();
        settle(rig);
        if (microphone == u"records"_qs)
            confirmSnoring(rig);
        if (microphone == u"lost"_qs)
            rig.input->loseRecording(u"Connection terminated"_qs);
        if (microphone == u"muted"_qs)
            rig.input->muteMicrophone(true);
        settle(rig);
        rig.run(rig.audio->resetSnoreConfirmation());
        QCOMPARE(rig.audio->snapshot().state, state);
        QCOMPARE(rig.audio->snapshot().confirmedForMs, 0);
    }

    // A muted microphone hears nothing: the snapshot says so at once, forgets what was heard and
    // counts no window until it is unmuted, when listening goes on by itself. Each change is told
    // once, with the microphone's description; a mute told twice changes nothing.
    void mutedMicrophoneIsNotListening() {
        FakeAudioRig rig;
        ListenNotes notes(*rig.audio);
        rig.start();
        settle(rig);
        confirmSnoring(rig);
        rig.input->muteMicrophone(true);
        rig.input->muteMicrophone(true);
        settle(rig);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::muted));
        const QString name = FakeAudioInput::firstMicrophone.description;
        QCOMPARE(notes.taken(), QStringList{NightAudio::mutedNote(name)});
        rig.scheduler.advance(700ms);
        rig.deliver(silentWindow, 48000);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::muted));
        // A second start keeps saying so.
        rig.start();
        QCOMPARE(rig.audio->snapshot().state, SnoreListenState::muted);

        rig.log->take();
        rig.input->muteMicrophone(false);
        settle(rig);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::listening));
        QCOMPARE(notes.taken(), QStringList{NightAudio::unmutedNote(name)});
        QCOMPARE(rig.log->count(u"input.start"_qs), 0); // the recording went on all along
        rig.scheduler.advance(700ms);
        rig.deliver(snoreWindow, 48000);
        QCOMPARE(rig.audio->snapshot().windows, 1);
    }

    // The microphone the server chooses while a night listens. After a loss the try records from
    // the microphone chosen then, and says which; when the night's first microphone is chosen again
    // while another stands in for it, listening goes back to it and says so. Another choice while
    // the first one records changes nothing.
    void microphoneChosenByTheServer_data() {
        QTest::addColumn<bool>("lostFirst");
        QTest::addColumn<QStringList>("toldAtTheTry");
        QTest::addColumn<QStringList>("toldAtTheReturn");
        QTest::addColumn<int>("startsAtTheReturn");
        const AudioInputSource laptop{"laptop", u"Laptop microphone"_qs};
        QTest::newRow("stand-in, then the first one again")
            << true << QStringList{NightAudio::listeningAgainNote(laptop.description)}
            << QStringList{NightAudio::switchedBackNote(FakeAudioInput::firstMicrophone.description)} << 1;
        QTest::newRow("another chosen while the first records") << false << QStringList{} << QStringList{} << 0;
    }
    void microphoneChosenByTheServer() {
        QFETCH(bool, lostFirst);
        QFETCH(QStringList, toldAtTheTry);
        QFETCH(QStringList, toldAtTheReturn);
        QFETCH(int, startsAtTheReturn);
        const AudioInputSource laptop{"laptop", u"Laptop microphone"_qs};
        FakeAudioRig rig;
        ListenNotes notes(*rig.audio);
        rig.start();
        settle(rig);
        if (lostFirst) {
            rig.input->loseRecording(u"Connection terminated"_qs);
            settle(rig);
            QCOMPARE(notes.taken().size(), 1);
        }
        rig.input->chooseMicrophone(laptop);
        rig.scheduler.advance(1s);
        settle(rig);
        QCOMPARE(notes.taken(), toldAtTheTry);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::listening));

        rig.log->take();
        rig.input->chooseMicrophone(FakeAudioInput::firstMicrophone);
        settle(rig);
        settle(rig);
        QCOMPARE(notes.taken(), toldAtTheReturn);
        QCOMPARE(rig.log->count(u"input.start"_qs), startsAtTheReturn);
        QCOMPARE(rig.audio->snapshot(), only(SnoreListenState::listening));
        rig.scheduler.advance(700ms);
        rig.deliver(snoreWindow, 48000);
        QCOMPARE(rig.audio->snapshot().windows, 1);
    }

    // From another thread the stop is posted to the main thread.
    void stopAlarmFromAnotherThread() {
        FakeAudioRig rig;
        QVERIFY(ringsAndPlays(*rig.audio));
        rig.log->take();
        std::unique_ptr<QThread> thread(QThread::create([&rig] { rig.audio->stopAlarm(); }));
        thread->start();
        QVERIFY(thread->wait(5000));
        QVERIFY(rig.log->entries().isEmpty()); // nothing stopped off the main thread
        QTRY_COMPARE(rig.log->entries(), QStringList{QStringLiteral("sound.stop")});
        rig.scheduler.advance(2s);
        QCOMPARE(rig.log->count(QStringLiteral("vibrate")), 0);
    }

    void outputVolume_data() {
        QTest::addColumn<std::optional<float>>("probed");
        QTest::addColumn<float>("expected");
        QTest::newRow("known") << std::optional<float>(0.25f) << 0.25f;
        QTest::newRow("silent") << std::optional<float>(0.0f) << 0.0f;
        QTest::newRow("unknown reads as full, so no low-volume warning") << std::optional<float>() << 1.0f;
    }
    void outputVolume() {
        QFETCH(std::optional<float>, probed);
        QFETCH(float, expected);
        FakeAudioRig rig;
        rig.volume->setVolume(probed);
        QCOMPARE(rig.audio->outputVolume(), expected);
    }
};

SOMVALE_TEST(TestNightAudio)
#include "test_night_audio.moc"
