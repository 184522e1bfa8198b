#include "devices/night_audio.h"
#include "devices/night_audio_backends.h"
#include "platform/audio/audio_devices.h"

#include "support/pulse_server.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QTest>

#include <memory>
#include <mutex>

using namespace somvale;
using namespace somvale::test;

namespace {

// The listener's notes, collected from its queue.
struct Notes {
    std::mutex mutex;
    QStringList list;

    NightAudio::ListenHandler handler() {
        return [this](const QString& note) {
            std::lock_guard lock(mutex);
            list.append(note);
        };
    }
    QStringList taken() {
        std::lock_guard lock(mutex);
        return std::exchange(list, {});
    }
};

SnoreListenState state(const NightAudio& audio) {
    return audio.snapshot().state;
}

QByteArray chosenMicrophone() {
    const std::optional<AudioDevices::Source> microphone = AudioDevices::microphone();
    return microphone ? microphone->name : QByteArray();
}

const QString usbName = QStringLiteral("usb-mic");
const QString usbDescription = QStringLiteral("USB-Mic");
const QString laptopName = QStringLiteral("laptop-mic");
const QString laptopDescription = QStringLiteral("Laptop-Mic");

} // namespace

// The snore listener over the real backends, against a PulseAudio server of the test's own whose
// microphone is a sine source: killed and started again, or hung, during a night.
class TestPulseMicrophone : public QObject {
    Q_OBJECT

    PulseServer server;
    SystemScheduler scheduler;

    // A listener that listens, its notes going to `notes`.
    std::unique_ptr<NightAudio> listening(Notes& notes) {
        auto audio = std::make_unique<NightAudio>(systemAudioBackends(scheduler));
        audio->setListenHandler(notes.handler());
        QCoro::waitFor(audio->startSnore());
        return audio;
    }

private Q_SLOTS:
    void initTestCase() {
        // Before anything in this process meets a sound server.
        server.exportToProcess();
        if (const QString why = server.startOrWhyNot(true, true); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(AudioDevices::hasInput(), 15000);
    }

    void cleanupTestCase() { server.kill(); }

    // The server killed in the middle of a night and started again: the listener says at once that
    // it cannot hear, records again from the new server with no help from its owner, and tells the
    // loss and the return once each. It goes cleanly while the server is gone again.
    void listensThroughARestart() {
        Notes notes;
        std::unique_ptr<NightAudio> audio = listening(notes);
        QCOMPARE(state(*audio), SnoreListenState::listening);
        QTRY_COMPARE_WITH_TIMEOUT(server.recordingStreams(), 1, 10000);
        // The sine reaches the windowing as samples: windows are scored.
        QTRY_VERIFY_WITH_TIMEOUT(audio->snapshot().windows >= 2, 10000);

        server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::unavailable, 10000);
        QVERIFY(server.start(true, true));
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::listening, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(server.recordingStreams(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(audio->snapshot().windows >= 1, 10000);
        const QStringList told = notes.taken();
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.at(0).startsWith(u"lost:"_qs), qPrintable(told.at(0)));
        QVERIFY2(told.at(1).startsWith(u"listening-again:"_qs), qPrintable(told.at(1)));

        server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::unavailable, 10000);
        QCoro::waitFor(audio->stopSnore());
        QCOMPARE(audio->snapshot(), SnoreSnapshot::off);
        audio.reset();
        QVERIFY(server.start(true, true));
    }

    // A server that hangs when the night starts: the recording that never starts counts as lost,
    // and once the server answers again the listener records.
    void hungServerAtTheStart() {
        QTRY_VERIFY_WITH_TIMEOUT(AudioDevices::hasInput(), 15000);
        server.pause();
        Notes notes;
        std::unique_ptr<NightAudio> audio = listening(notes);
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::unavailable, 15000);
        server.resume();
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::listening, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(server.recordingStreams(), 1, 10000);
        QCOMPARE(notes.taken().size(), 2);

        // Gone while the server hangs again: nothing waits on it past the loop's limit.
        server.pause();
        audio.reset();
        server.resume();
        QTRY_COMPARE_WITH_TIMEOUT(server.recordingStreams(), 0, 10000);
    }

    // A server whose outputs' monitors are its only other sources, and a microphone plugged in as
    // its default.
    std::optional<int> serverWithAMicrophone() {
        if (!server.start(true, false))
            return std::nullopt;
        std::optional<int> usb = server.plugMicrophone(usbName, usbDescription);
        if (!usb || !server.setDefaultSource(usbName))
            return std::nullopt;
        return usb;
    }

    // The microphone pulled out in the middle of a night: its recording is lost, not followed onto
    // the output's monitor (which would hear the siren), and nothing records until it is plugged in
    // again, when listening goes on through it.
    void unpluggedMicrophoneIsLost() {
        const std::optional<int> usb = serverWithAMicrophone();
        QVERIFY2(usb, qPrintable(server.error()));
        QTRY_COMPARE_WITH_TIMEOUT(chosenMicrophone(), usbName.toUtf8(), 15000);
        Notes notes;
        std::unique_ptr<NightAudio> audio = listening(notes);
        QTRY_COMPARE_WITH_TIMEOUT(server.recordedSources(), QStringList{usbName}, 10000);

        QVERIFY(server.unplug(*usb));
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::unavailable, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(server.recordedSources(), QStringList{}, 10000);
        const QStringList lost = notes.taken();
        QCOMPARE(lost.size(), 1);
        QVERIFY2(lost.at(0).startsWith(u"lost:"_qs), qPrintable(lost.at(0)));

        QVERIFY(server.plugMicrophone(usbName, usbDescription));
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::listening, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(server.recordedSources(), QStringList{usbName}, 10000);
        QCOMPARE(notes.taken(), QStringList{NightAudio::listeningAgainNote(usbDescription)});
        // Nothing came from the monitor in between: no window was scored from it.
        QTRY_VERIFY_WITH_TIMEOUT(audio->snapshot().windows >= 1, 10000);
    }

    // The microphone muted during a night (a mic-mute key), and before one: not listening, told
    // both ways, and listening again by itself once unmuted, on the same recording.
    void mutedMicrophoneIsNotListening() {
        QVERIFY2(serverWithAMicrophone(), qPrintable(server.error()));
        QTRY_COMPARE_WITH_TIMEOUT(chosenMicrophone(), usbName.toUtf8(), 15000);
        QVERIFY(server.muteSource(usbName, true));
        Notes notes;
        std::unique_ptr<NightAudio> audio = listening(notes);
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::muted, 10000);
        QCOMPARE(notes.taken(), QStringList{NightAudio::mutedNote(usbDescription)});

        QVERIFY(server.muteSource(usbName, false));
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::listening, 10000);
        QCOMPARE(notes.taken(), QStringList{NightAudio::unmutedNote(usbDescription)});
        QTRY_VERIFY_WITH_TIMEOUT(audio->snapshot().windows >= 1, 10000);

        QVERIFY(server.muteSource(usbName, true));
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::muted, 10000);
        QCOMPARE(audio->snapshot().windows, 0);
        QCOMPARE(notes.taken(), QStringList{NightAudio::mutedNote(usbDescription)});
        QCOMPARE(server.recordedSources(), QStringList{usbName});
    }

    // With a second microphone there, the try after the loss records from the server's new default
    // and says which; when the first one is plugged in again and chosen, listening goes back to it.
    void secondMicrophoneStandsIn() {
        const std::optional<int> usb = serverWithAMicrophone();
        QVERIFY2(usb, qPrintable(server.error()));
        QVERIFY(server.plugMicrophone(laptopName, laptopDescription));
        QTRY_COMPARE_WITH_TIMEOUT(chosenMicrophone(), usbName.toUtf8(), 15000);
        Notes notes;
        std::unique_ptr<NightAudio> audio = listening(notes);
        QTRY_COMPARE_WITH_TIMEOUT(server.recordedSources(), QStringList{usbName}, 10000);

        QVERIFY(server.unplug(*usb));
        QVERIFY(server.setDefaultSource(laptopName));
        QTRY_COMPARE_WITH_TIMEOUT(server.recordedSources(), QStringList{laptopName}, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(state(*audio), SnoreListenState::listening, 10000);
        const QStringList told = notes.taken();
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.at(0).startsWith(u"lost:"_qs), qPrintable(told.at(0)));
        QCOMPARE(told.at(1), NightAudio::listeningAgainNote(laptopDescription));

        QVERIFY(server.plugMicrophone(usbName, usbDescription));
        QVERIFY(server.setDefaultSource(usbName));
        QTRY_COMPARE_WITH_TIMEOUT(server.recordedSources(), QStringList{usbName}, 30000);
        QStringList back;
        QTRY_VERIFY_WITH_TIMEOUT(!(back += notes.taken()).isEmpty(), 10000);
        QCOMPARE(back, QStringList{NightAudio::switchedBackNote(usbDescription)});
        QCOMPARE(state(*audio), SnoreListenState::listening);
    }
};

SOMVALE_TEST(TestPulseMicrophone)
#include "test_pulse_microphone.moc"
