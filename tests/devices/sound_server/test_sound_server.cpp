#include "devices/siren.h"
#include "platform/audio/audio_devices.h"
#include "platform/audio/desktop_system_sounds.h"
#include "platform/audio/pulse_alarm_player.h"
#include "platform/audio/volume_probe.h"

#include "support/pulse_server.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

namespace {

// Counts the GUI thread's timer ticks: a thread that waits in the sound server misses them.
struct Heartbeat {
    QTimer timer;
    int beats = 0;
    Heartbeat() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++beats; });
        timer.start(100);
    }
};

// Runs the GUI thread's event loop for `span`, and says how long the longest gap between two of its
// turns was: a loop that waited in a call shows a gap as long as the call.
std::chrono::milliseconds longestGapWhileRunning(std::chrono::milliseconds span) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    while (clock.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qSleep(10);
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    }
    return std::chrono::milliseconds(longest);
}

} // namespace

// The siren and the alert tone against a real PulseAudio started here, with a null sink: stopped
// (SIGSTOP), resumed, killed and started again.
class TestSoundServer : public QObject {
    Q_OBJECT

    PulseServer server;
    PulseAlarmPlayer player;
    std::unique_ptr<PulseVolumeProbe> probe;

    std::unique_ptr<AlarmSound> siren(QStringList& reasons) {
        std::unique_ptr<AlarmSound> sound = player.make(Siren::sirenWAV());
        sound->setNumberOfLoops(-1);
        sound->setVolume(1.0f);
        sound->setFailureHandler([&reasons](const QString& reason) { reasons.append(reason); });
        return sound;
    }

private Q_SLOTS:
    void initTestCase() {
        // Before anything in this process meets a sound server.
        server.exportToProcess();
        if (const QString why = server.startOrWhyNot(); !why.isEmpty())
            QSKIP(qPrintable(why));
        AudioDevices::watch();
        probe = std::make_unique<PulseVolumeProbe>();
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::ready, 15000);
    }

    void cleanupTestCase() {
        probe.reset();
        server.kill();
    }

    // The output's state follows the server: asleep while suspended, muted while muted (a muted output
    // also reads silent), ready again after both.
    void outputStateFollowsTheServer() {
        QVERIFY(server.suspendOutputs(true));
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::suspended, 10000);
        QVERIFY(server.suspendOutputs(false));
        QVERIFY(server.muteOutput(true));
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::muted, 10000);
        QCOMPARE(probe->outputVolume(), std::optional<float>(0.0f));
        QVERIFY(server.muteOutput(false));
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::ready, 10000);
    }

    // A server that stops answering in the middle of the night: playing the siren and the alert tone
    // returns at once and the GUI thread keeps its pace; the siren says, in bounded time, that the
    // server does not answer, the device state shows it, and once the server answers again the siren
    // plays.
    void hungServerNeverHoldsTheGuiThread() {
        QStringList reasons;
        {
            std::unique_ptr<AlarmSound> first = siren(reasons);
            QVERIFY(first->play());
            QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
            first->stop();
            QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
        }
        QVERIFY(reasons.isEmpty());

        server.pause();
        std::unique_ptr<AlarmSound> sound = siren(reasons);
        QVERIFY(sound->play());
        DesktopSystemSounds sounds(std::make_unique<PulseAlarmPlayer>());
        sounds.play(SystemSound::alertTone);
        Heartbeat heartbeat;
        const auto gap = longestGapWhileRunning(PulseAlarmPlayer::answerLimit + 1500ms);
        QVERIFY2(gap < 1000ms, qPrintable(u"the GUI thread stood still for %1 ms"_qs.arg(gap.count())));
        QVERIFY(heartbeat.beats >= 30);
        QCOMPARE(reasons.size(), 1);
        QVERIFY2(reasons.first().contains(u"did not answer"_qs), qPrintable(reasons.first()));
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::notAnswering, 10000);

        server.resume();
        QTRY_VERIFY_WITH_TIMEOUT(server.playingStreams() >= 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::ready, 15000);
        sound->stop();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
    }

    // A server that hangs past libpulse's own limit (30 s, after which it drops the connection and
    // fails every question) is still a server that does not answer, never one without an output.
    void hungPastTheClientLibrarysLimit() {
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::ready, 15000);
        server.pause();
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::notAnswering, 10000);
        QElapsedTimer clock;
        clock.start();
        QList<SoundOutputState> seen;
        while (clock.elapsed() < 40000) {
            QTest::qWait(200);
            if (seen.isEmpty() || seen.last() != probe->outputState())
                seen.append(probe->outputState());
        }
        QCOMPARE(seen, QList<SoundOutputState>{SoundOutputState::notAnswering});
        server.resume();
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::ready, 15000);
    }

    // A server killed while the siren plays, and started again: the siren says why it stopped, and
    // plays again on the new server, with no help from its owner.
    void sirenComesBackAfterTheServerRestarts() {
        QStringList reasons;
        std::unique_ptr<AlarmSound> sound = siren(reasons);
        QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
        QVERIFY(reasons.isEmpty());

        server.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!reasons.isEmpty(), 10000);
        QTest::qWait(2000);
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(server.playingStreams() >= 1, 30000);
        sound->stop();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
    }

    // A server with no output at all: the state says so and the siren fails.
    void serverWithoutOutput() {
        QVERIFY(server.start(false));
        QTRY_COMPARE_WITH_TIMEOUT(probe->outputState(), SoundOutputState::none, 30000);
        QStringList reasons;
        std::unique_ptr<AlarmSound> sound = siren(reasons);
        QVERIFY(sound->play());
        QTRY_VERIFY_WITH_TIMEOUT(!reasons.isEmpty(), 10000);
        sound->stop();
    }
};

SOMVALE_TEST(TestSoundServer)
#include "test_sound_server.moc"
