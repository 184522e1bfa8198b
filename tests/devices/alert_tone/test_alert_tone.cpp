#include "platform/audio/desktop_system_sounds.h"
#include "platform/audio/pulse_alarm_player.h"

#include "support/pulse_server.h"
#include "support/test_registry.h"

#include <QProcess>
#include <QTest>

#include <memory>
#include <string_view>

using namespace somvale;
using namespace somvale::test;

namespace {

// The playback streams a server makes, as `pactl subscribe` tells of them: a tone of a quarter of a
// second is over before a listing could be asked for.
class StreamWatch {
public:
    explicit StreamWatch(const PulseServer& server) {
        m_process.setProcessEnvironment(server.clientEnvironment());
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_told += m_process.readAllStandardOutput(); });
        m_process.start(u"pactl"_qs, {u"--server="_qs + server.address(), u"subscribe"_qs});
    }
    ~StreamWatch() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    StreamWatch(const StreamWatch&) = delete;
    StreamWatch& operator=(const StreamWatch&) = delete;

    // Listening: a change of the output, made here, is told.
    [[nodiscard]] bool listening(PulseServer& server) {
        for (int tries = 0; tries < 20; ++tries) {
            if (!server.muteOutput(tries % 2 == 0))
                return false;
            QTest::qWait(200);
            if (m_told.contains("on sink #"))
                return server.muteOutput(false);
        }
        return false;
    }
    [[nodiscard]] int newStreams() const { return int(m_told.count("Event 'new' on sink-input")); }

private:
    QProcess m_process;
    QByteArray m_told;
};

} // namespace

// The alert tone against a PulseAudio server of the test's own, with a null sink, that starts after the
// program asked for its first tone and is later killed and started again.
class TestAlertTone : public QObject {
    Q_OBJECT

    PulseServer server;

private Q_SLOTS:
    void initTestCase() {
        // Nothing in this process may meet the user's own server.
        server.exportToProcess();
        if (const QString why = PulseServer::unavailableReason(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanupTestCase() { server.kill(); }

    // The first tone is asked for before there is any server; once one runs, every tone asked for is
    // played to it, once, and again on the server that replaced it.
    void toneReachesALateAndARestartedServer() {
        DesktopSystemSounds sounds(std::make_unique<PulseAlarmPlayer>(QByteArray(), "Alert tone"));
        sounds.play(SystemSound::alertTone);
        QTest::qWait(1000);
        QVERIFY2(server.start(), qPrintable(server.error()));
        for (const char* serverNow : {"started late", "started again"}) {
            if (serverNow != std::string_view("started late")) {
                server.kill();
                QVERIFY2(server.start(), qPrintable(server.error()));
            }
            StreamWatch watch(server);
            QVERIFY2(watch.listening(server), serverNow);
            // A tone still waiting from before plays now; it is not the one looked for.
            QTest::qWait(int(PulseAlarmPlayer::retryInterval.count()) + 1000);
            const int before = watch.newStreams();
            sounds.play(SystemSound::alertTone);
            QTRY_VERIFY2_WITH_TIMEOUT(watch.newStreams() > before, serverNow, 20000);
            // Played once: the stream ends by itself and is not made again.
            QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
            const int played = watch.newStreams();
            QTest::qWait(int(PulseAlarmPlayer::retryInterval.count()) + 1000);
            QCOMPARE(watch.newStreams(), played);
        }
    }
};

SOMVALE_TEST(TestAlertTone)
#include "test_alert_tone.moc"
