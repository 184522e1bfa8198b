#include "devices/siren.h"
#include "platform/audio/pulse_alarm_player.h"

#include "support/pulse_server.h"
#include "support/test_registry.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <pulse/volume.h>

#include <sys/resource.h>
#include <vector>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

namespace {

QByteArray little(quint32 value, int bytes) {
    char out[4];
    qToLittleEndian(value, out);
    return QByteArray(out, bytes);
}

// A WAV file's "fmt " chunk body.
QByteArray format(quint16 tag, quint16 channels, quint32 rate, quint16 bits, quint16 frameBytes) {
    return little(tag, 2) + little(channels, 2) + little(rate, 4) + little(rate * frameBytes, 4) +
           little(frameBytes, 2) + little(bits, 2);
}

QByteArray pcmFormat(quint16 channels, quint32 rate, quint16 bits) {
    return format(1, channels, rate, bits, static_cast<quint16>(channels * bits / 8));
}

QByteArray wavWith(const QByteArray& fmt, const QByteArray& data) {
    QByteArray out = "WAVE";
    auto chunk = [&out](const char* id, const QByteArray& body) {
        if (!body.isNull())
            out += id + little(quint32(body.size()), 4) + body + (body.size() % 2 ? QByteArray(1, '\0') : "");
    };
    chunk("fmt ", fmt);
    chunk("data", data);
    return "RIFF" + little(quint32(out.size()), 4) + out;
}

// The failures one sound reports, and whether each came on the main thread.
struct Failures {
    QStringList reasons;
    bool offMainThread = false;

    std::function<void(const QString&)> handler() {
        return [this](const QString& reason) {
            reasons.append(reason);
            offMainThread =
                offMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        };
    }
};

} // namespace

// The siren straight through libpulse, against a PulseAudio server of the test's own with a null
// sink: running, hung (SIGSTOP) or absent when the siren first plays, killed while it plays.
class TestPulseSiren : public QObject {
    Q_OBJECT

    PulseServer server;

    std::unique_ptr<PulseAlarmPlayer> player(const QByteArray& streamName = {}) {
        if (!streamName.isEmpty())
            return std::make_unique<PulseAlarmPlayer>(server.address().toUtf8(), streamName);
        return std::make_unique<PulseAlarmPlayer>(server.address().toUtf8());
    }

    std::unique_ptr<AlarmSound> siren(PulseAlarmPlayer& player, Failures& failures, int loops = -1,
                                      const QByteArray& wav = Siren::sirenWAV()) {
        std::unique_ptr<AlarmSound> sound = player.make(wav);
        if (!sound)
            return nullptr;
        sound->setNumberOfLoops(loops);
        sound->setVolume(1.0f);
        sound->setFailureHandler(failures.handler());
        return sound;
    }

private Q_SLOTS:
    void initTestCase() {
        // Nothing in this process may meet the user's own server.
        server.exportToProcess();
    }

    void init() {
        if (const QString why = server.startOrWhyNot(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void cleanup() { server.kill(); }

    void refusesWhatItCannotPlay_data() {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<QString>("printed"); // libpulse's print of the format; empty when refused

        const QByteArray frames = QByteArray::fromHex("010002000300040005000600");
        QTest::newRow("the siren") << Siren::sirenWAV() << u"s16le 1ch 44100Hz"_qs;
        QTest::newRow("8-bit stereo") << wavWith(pcmFormat(2, 22050, 8), frames) << u"u8 2ch 22050Hz"_qs;
        QTest::newRow("24-bit stereo") << wavWith(pcmFormat(2, 48000, 24), frames) << u"s24le 2ch 48000Hz"_qs;
        QTest::newRow("32-bit mono") << wavWith(pcmFormat(1, 8000, 32), frames) << u"s32le 1ch 8000Hz"_qs;
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("not RIFF") << QByteArray("RIFX").append(Siren::sirenWAV().mid(4)) << QString();
        QTest::newRow("float samples") << wavWith(format(3, 1, 44100, 32, 4), frames) << QString();
        QTest::newRow("12-bit") << wavWith(format(1, 1, 44100, 12, 2), frames) << QString();
        QTest::newRow("no channels") << wavWith(pcmFormat(0, 44100, 16), frames) << QString();
        QTest::newRow("rate 0") << wavWith(pcmFormat(1, 0, 16), frames) << QString();
        QTest::newRow("frame size wrong") << wavWith(format(1, 2, 44100, 16, 2), frames) << QString();
        QTest::newRow("part of a frame") << wavWith(pcmFormat(2, 44100, 24), frames.left(9)) << QString();
        QTest::newRow("no samples") << wavWith(pcmFormat(1, 44100, 16), QByteArray("")) << QString();
        QTest::newRow("no format chunk") << wavWith(QByteArray(), frames) << QString();
        QByteArray truncated = Siren::sirenWAV();
        truncated.chop(2);
        QTest::newRow("cut short") << truncated << QString();
    }

    void refusesWhatItCannotPlay() {
        QFETCH(QByteArray, wav);
        QFETCH(QString, printed);
        Failures failures;
        auto player = this->player();
        std::unique_ptr<AlarmSound> sound = siren(*player, failures, -1, wav);
        QCOMPARE(sound != nullptr, !printed.isEmpty());
        if (!sound)
            return;
        // What the server was given: the file's own format, as the stream's format line of the listing
        // ends ("…: s16le 1ch 44100Hz").
        QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
        const QString listing = server.sinkInputs().value_or(QString());
        QVERIFY2(listing.contains(u": "_qs + printed + u'\n'), qPrintable(listing));
        sound.reset();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
    }

    // A running server: the stream appears in the asked format and volume, under the player's name
    // (the siren's unless told), stop() ends it, a second play() brings it back, and dropping the sound
    // ends it too.
    void playsAndStops_data() {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<float>("volume");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<QByteArray>("name"); // given to the player; none for its own
        QTest::addColumn<QString>("shown");
        QByteArray second(2 * 22050, '\x80');
        QTest::newRow("the siren, full volume")
            << Siren::sirenWAV() << 1.0f << u"s16le 1ch 44100Hz"_qs << QByteArray() << u"Siren"_qs;
        QTest::newRow("8-bit stereo, half volume, named")
            << wavWith(pcmFormat(2, 22050, 8), second) << 0.5f << u"u8 2ch 22050Hz"_qs
            << QByteArray("Alert tone") << u"Alert tone"_qs;
    }

    void playsAndStops() {
        QFETCH(QByteArray, wav);
        QFETCH(float, volume);
        QFETCH(QString, printed);
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        Failures failures;
        auto player = this->player(name);
        std::unique_ptr<AlarmSound> sound = siren(*player, failures, -1, wav);
        QVERIFY(sound);
        sound->setVolume(volume);
        QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
        const QString listing = server.sinkInputs().value_or(QString());
        QVERIFY2(listing.contains(u": "_qs + printed + u'\n'), qPrintable(listing));
        const QString level = QString::number(pa_sw_volume_from_linear(volume));
        QVERIFY2(listing.contains(u": "_qs + level + u" /"_qs), qPrintable(listing));
        QVERIFY2(listing.contains(u"media.name = \""_qs + shown + u'"'), qPrintable(listing));
        // Without end: still there after more than one length of the sound.
        QTest::qWait(1500);
        QCOMPARE(server.playingStreams(), 1);

        sound->stop();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
        QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
        sound.reset();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
        QVERIFY2(failures.reasons.isEmpty(), qPrintable(failures.reasons.join(u"; "_qs)));
    }

    // A play() left while the player's thread is still starting, or between two of its turns, is
    // never lost: each fresh player's first play reaches the server.
    void firstPlayIsNeverLost() {
        for (int round = 0; round < 50; ++round) {
            Failures failures;
            auto player = this->player();
            std::unique_ptr<AlarmSound> sound = siren(*player, failures);
            // Left while the thread works on the ones before.
            QVERIFY(sound->play());
            sound->stop();
            QVERIFY(sound->play());
            QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 3000);
            sound.reset();
            player.reset();
            QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 3000);
        }
    }

    // n loops play the sound n + 1 times and end by themselves: the stream goes, and no failure is told.
    void finiteLoopsEndByThemselves() {
        Failures failures;
        auto player = this->player();
        std::unique_ptr<AlarmSound> sound = siren(*player, failures, 1);
        QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
        QElapsedTimer played;
        played.start();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 15000);
        // Two seconds of sound (the null sink plays in real time) cannot be over sooner.
        QVERIFY2(played.elapsed() >= 1000, qPrintable(QString::number(played.elapsed())));
        QTest::qWait(PulseAlarmPlayer::retryInterval.count() + 500);
        QCOMPARE(server.playingStreams(), 0);
        QVERIFY2(failures.reasons.isEmpty(), qPrintable(failures.reasons.join(u"; "_qs)));
    }

    // A server that does not answer, is not there, or goes away: the sound says why on the main thread
    // and keeps trying, so once the server answers the siren plays, one stream only.
    void reachesTheServerOnceItAnswers_data() {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<bool>("playAgain"); // the owner plays again after the server is back
        QTest::addColumn<QString>("reason");
        QTest::newRow("hung before the first play") << u"hung"_qs << false << u"did not answer within 4 s"_qs;
        QTest::newRow("hung, played again") << u"hung"_qs << true << u"did not answer within 4 s"_qs;
        QTest::newRow("absent before the first play") << u"absent"_qs << false << u"Connection refused"_qs;
        QTest::newRow("killed while playing") << u"killed"_qs << false << u"Connection terminated"_qs;
    }

    void reachesTheServerOnceItAnswers() {
        QFETCH(QString, trouble);
        QFETCH(bool, playAgain);
        QFETCH(QString, reason);
        Failures failures;
        auto player = this->player();
        std::unique_ptr<AlarmSound> sound = siren(*player, failures);
        if (trouble == u"hung"_qs)
            server.pause();
        else if (trouble == u"absent"_qs)
            server.kill();
        QElapsedTimer call;
        call.start();
        QVERIFY(sound->play());
        QVERIFY2(call.elapsed() < 500, qPrintable(QString::number(call.elapsed())));
        if (trouble == u"killed"_qs) {
            QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
            server.kill();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!failures.reasons.isEmpty(), 10000);
        QVERIFY2(failures.reasons.first().contains(reason), qPrintable(failures.reasons.first()));
        QVERIFY(!failures.offMainThread);
        // Several retries fail meanwhile.
        QTest::qWait(3000);

        if (trouble == u"hung"_qs)
            server.resume();
        else
            QVERIFY(server.start());
        if (playAgain)
            QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 20000);
        QTest::qWait(PulseAlarmPlayer::retryInterval.count() + 1000);
        QCOMPARE(server.playingStreams(), 1);
        sound->stop();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
    }

    // An output the user suspended: the siren wakes it and plays, and nothing is told.
    void wakesASuspendedOutput() {
        QVERIFY(server.suspendOutputs(true));
        QTRY_COMPARE_WITH_TIMEOUT(server.outputState(), u"SUSPENDED"_qs, 5000);
        Failures failures;
        auto player = this->player();
        std::unique_ptr<AlarmSound> sound = siren(*player, failures);
        QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.outputState(), u"RUNNING"_qs, 10000);
        QTest::qWait(int(PulseAlarmPlayer::answerLimit.count()) + 1000);
        QVERIFY2(failures.reasons.isEmpty(), qPrintable(failures.reasons.join(u"; "_qs)));
        sound->stop();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
    }

    // The player's loop ends by itself (here its poll() fails: no file descriptor may be used): the
    // playing sound is told, a later play() says it cannot start, and the next sound plays on a fresh
    // loop.
    void soundLoopThatEndsIsReplaced() {
        Failures failures;
        auto player = this->player();
        std::unique_ptr<AlarmSound> sound = siren(*player, failures);
        QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        rlimit none = saved;
        none.rlim_cur = 0;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &none) == 0);
        sound->setVolume(0.5f);
        (void)sound->play(); // wakes the loop, whose next poll() fails
        // No event loop meanwhile: it would poll() too.
        QThread::msleep(1000);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(failures.reasons.size(), 1, 5000);
        QVERIFY2(failures.reasons.first().contains(u"ended"_qs), qPrintable(failures.reasons.first()));
        QVERIFY(!sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);

        Failures later;
        std::unique_ptr<AlarmSound> next = siren(*player, later);
        QVERIFY(next);
        QVERIFY(next->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
        sound.reset();
        next.reset();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
        QVERIFY2(later.reasons.isEmpty(), qPrintable(later.reasons.join(u"; "_qs)));
    }

    // Dropping a sound and its player while the server is hung returns at once; the stream is gone once
    // the server runs again.
    void closesWithoutWaitingForAHungServer() {
        Failures failures;
        auto player = this->player();
        std::unique_ptr<AlarmSound> sound = siren(*player, failures);
        QVERIFY(sound->play());
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 1, 10000);
        server.pause();
        QVERIFY(sound->play()); // a new connection, waiting for the hung server
        QTest::qWait(500);
        QElapsedTimer closing;
        closing.start();
        sound.reset();
        player.reset();
        QVERIFY2(closing.elapsed() < PulseAlarmPlayer::closeLimit.count(),
                 qPrintable(QString::number(closing.elapsed())));
        server.resume();
        QTRY_COMPARE_WITH_TIMEOUT(server.playingStreams(), 0, 10000);
    }
};

SOMVALE_TEST(TestPulseSiren)
#include "test_pulse_siren.moc"
