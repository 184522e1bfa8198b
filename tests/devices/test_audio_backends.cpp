#include "devices/night_audio.h"
#include "devices/night_audio_backends.h"
#include "devices/siren.h"
#include "platform/audio/alarm_loop_device.h"
#include "platform/audio/audio_devices.h"
#include "platform/audio/pulse_audio_input.h"
#include "platform/audio/pulse_loop.h"
#include "platform/audio/pulse_sink_reading.h"
#include "platform/audio/volume_probe.h"

#include "support/test_registry.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

using namespace somvale;

Q_DECLARE_METATYPE(somvale::AudioDevices::Source)

namespace {

QCoro::Task<> runAndFlag(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

// Waits for `task` with a limit, so a backend that hangs fails the test instead of the run.
bool finishes(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    auto runner = runAndFlag(std::move(task), done);
    return QTest::qWaitFor([done] { return *done; }, 10000);
}

// Points the sound client's per-user folders at a temporary folder for the test's life: no sound
// server is found there, and nothing is read from or written to the user's own folders.
class SoundServerAbsent {
public:
    SoundServerAbsent() {
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PULSE_SERVER", "PULSE_COOKIE"}) {
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qunsetenv(name);
        }
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            qputenv(name, m_folder.path().toUtf8());
        qputenv("PULSE_SERVER", noServer);
    }

    // An address where no server listens.
    static constexpr const char* noServer = "unix:/nonexistent/somvale/native";
    ~SoundServerAbsent() {
        for (const Saved& saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    SoundServerAbsent(const SoundServerAbsent&) = delete;
    SoundServerAbsent& operator=(const SoundServerAbsent&) = delete;

private:
    struct Saved {
        const char* name = nullptr;
        bool wasSet = false;
        QByteArray value;
    };
    QTemporaryDir m_folder;
    QList<Saved> m_saved;
};

} // namespace

// The real audio backends: their pure parts, and a run on whatever devices this machine has (often
// none), which must degrade to clear states without crashing or hanging.
class TestAudioBackends : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The process's sound clients keep reconnecting after a test ends: they never find the user's own
    // server.
    void initTestCase() { qputenv("PULSE_SERVER", SoundServerAbsent::noServer); }

    void volumeFraction_data() {
        QTest::addColumn<QList<uint>>("channels");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<std::optional<float>>("volume");
        const uint norm = PA_VOLUME_NORM;
        QTest::newRow("normal volume") << QList<uint>{norm, norm} << false << std::optional(1.0f);
        QTest::newRow("half") << QList<uint>{norm / 2, norm / 2} << false << std::optional(0.5f);
        QTest::newRow("loudest channel") << QList<uint>{norm / 4, norm / 2} << false << std::optional(0.5f);
        QTest::newRow("a quarter, mono") << QList<uint>{norm / 4} << false << std::optional(0.25f);
        QTest::newRow("above normal counts as full")
            << QList<uint>{norm * 3 / 2} << false << std::optional(1.0f);
        QTest::newRow("silent") << QList<uint>{0, 0} << false << std::optional(0.0f);
        QTest::newRow("muted reads silent") << QList<uint>{norm, norm} << true << std::optional(0.0f);
        QTest::newRow("no channels: unknown") << QList<uint>{} << false << std::optional<float>();
        QTest::newRow("invalid value: unknown")
            << QList<uint>{uint(PA_VOLUME_INVALID)} << false << std::optional<float>();
    }
    void volumeFraction() {
        QFETCH(QList<uint>, channels);
        QFETCH(bool, muted);
        QFETCH(std::optional<float>, volume);
        pa_cvolume cvolume{};
        cvolume.channels = static_cast<std::uint8_t>(channels.size());
        for (qsizetype i = 0; i < channels.size(); ++i)
            cvolume.values[i] = channels.at(i);
        QCOMPARE(PulseSinkReading::volumeFraction(cvolume, muted), volume);
    }

    // No sound server: the volume is unknown from the first read on, and neither the probe's start nor
    // a read waits for the server.
    void volumeWithoutServerIsUnknown() {
        const SoundServerAbsent absent;
        for (const QByteArray& server : {QByteArray("unix:/nonexistent/somvale/native"), QByteArray()}) {
            PulseVolumeProbe probe(server);
            QCOMPARE(probe.outputVolume(), std::optional<float>());
            QTest::qWait(100);
            QCOMPARE(probe.outputVolume(), std::optional<float>());
        }
    }

    void loopDevice_data() {
        QTest::addColumn<int>("loops");
        QTest::addColumn<int>("readSize");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("endless loop runs on") << -1 << 11 << QByteArray("abcdabcdabc");
        QTest::newRow("once more") << 1 << 100 << QByteArray("abcdabcd");
        QTest::newRow("no repeat") << 0 << 3 << QByteArray("abc");
    }
    void loopDevice() {
        QFETCH(int, loops);
        QFETCH(int, readSize);
        QFETCH(QByteArray, expected);
        AlarmLoopDevice device(QByteArray("abcd"), loops);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(device.read(readSize), expected);
        if (loops >= 0 && readSize >= 4 * (loops + 1))
            QVERIFY(device.atEnd());
        if (loops < 0) {
            QVERIFY(!device.atEnd());
            QCOMPARE(device.read(5), QByteArray("dabcd"));
        }
    }

    // A muted output is not heard, even when it wakes; a sleeping one is woken by the siren.
    void outputState_data() {
        QTest::addColumn<int>("sinkState");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("state");
        QTest::newRow("playing") << int(PA_SINK_RUNNING) << false << int(SoundOutputState::ready);
        QTest::newRow("idle") << int(PA_SINK_IDLE) << false << int(SoundOutputState::ready);
        QTest::newRow("asleep") << int(PA_SINK_SUSPENDED) << false << int(SoundOutputState::suspended);
        QTest::newRow("muted") << int(PA_SINK_RUNNING) << true << int(SoundOutputState::muted);
        QTest::newRow("muted and asleep") << int(PA_SINK_SUSPENDED) << true << int(SoundOutputState::muted);
    }
    void outputState() {
        QFETCH(int, sinkState);
        QFETCH(bool, muted);
        QFETCH(int, state);
        pa_sink_info sink{};
        sink.state = pa_sink_state_t(sinkState);
        sink.mute = muted ? 1 : 0;
        QCOMPARE(int(PulseSinkReading::state(sink)), state);
    }

    // The whole listener and alarm over the real backends with no sound server to reach: they degrade
    // cleanly, and the test never sounds the user's speakers.
    void realBackendsDegradeCleanly() {
        const SoundServerAbsent absent;
        SystemScheduler scheduler;
        NightAudio audio(systemAudioBackends(scheduler));
        const bool hasInput = AudioDevices::hasInput();

        QVERIFY(finishes(audio.startSnore()));
        const SnoreListenState state = audio.snapshot().state;
        if (hasInput)
            QVERIFY(state == SnoreListenState::listening || state == SnoreListenState::unavailable);
        else
            QCOMPARE(state, SnoreListenState::unavailable);

        QVERIFY(finishes(audio.prepareSessionForAlarm()));
        audio.playAlarmOnMain([](const QString&) {});
        audio.stopAlarm();
        const float volume = audio.outputVolume();
        QVERIFY(volume >= 0.0f && volume <= 1.0f);

        QVERIFY(finishes(audio.stopSnore()));
        QCOMPARE(audio.snapshot(), SnoreSnapshot::off);
        QVERIFY(finishes(audio.drain()));
    }

    // The microphone a recording uses: the default unless it only echoes an output, else the first
    // real one; an output's echo or a source without a format is never a microphone.
    void pickMicrophone_data() {
        using AudioDevices::Source;
        QTest::addColumn<QByteArray>("defaultName");
        QTest::addColumn<QList<Source>>("sources");
        QTest::addColumn<QByteArray>("picked");
        const Source mic{"mic", false, 48000, 1, {}};
        const Source usb{"usb", false, 44100, 2, {}};
        const Source monitor{"out.monitor", true, 48000, 2, {}};
        const Source noFormat{"broken", false, 0, 0, {}};
        QTest::newRow("the default") << QByteArray("usb") << QList<Source>{mic, usb} << QByteArray("usb");
        QTest::newRow("default is an output's echo")
            << QByteArray("out.monitor") << QList<Source>{monitor, mic} << QByteArray("mic");
        QTest::newRow("no default named") << QByteArray() << QList<Source>{monitor, usb} << QByteArray("usb");
        QTest::newRow("only an echo") << QByteArray("out.monitor") << QList<Source>{monitor} << QByteArray();
        QTest::newRow("default without a format")
            << QByteArray("broken") << QList<Source>{noFormat, mic} << QByteArray("mic");
        QTest::newRow("none") << QByteArray("mic") << QList<Source>{} << QByteArray();
    }
    void pickMicrophone() {
        QFETCH(QByteArray, defaultName);
        QFETCH(QList<AudioDevices::Source>, sources);
        QFETCH(QByteArray, picked);
        const auto source = AudioDevices::pick(defaultName, {sources.begin(), sources.end()});
        QCOMPARE(source ? source->name : QByteArray(), picked);
    }

    // A sound loop that ended by itself takes no more work and says so, so that a caller whose job
    // will never run (a recording that would never start nor report) knows it at once.
    void endedLoopRefusesWork() {
        std::atomic<bool> ended = false;
        PulseLoop loop("test-loop", [&ended] { ended = true; });
        QVERIFY(loop.post([](pa_mainloop_api* api) { api->quit(api, 1); })); // as a failed poll ends it
        QTRY_VERIFY_WITH_TIMEOUT(ended.load(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!loop.isRunning(), 10000);
        std::atomic<bool> ran = false;
        QVERIFY(!loop.post([&ran](pa_mainloop_api*) { ran = true; }));
        QVERIFY(!ran.load());
    }

    // No sound server: no microphone, and an input that neither starts nor hangs.
    void inputWithoutServerDoesNotStart() {
        const SoundServerAbsent absent;
        PulseAudioInput input;
        QTRY_COMPARE_WITH_TIMEOUT(AudioDevices::inputs(), AudioDevices::Inputs::absent, 10000);
        const AudioInputFormat format = input.inputFormat();
        QCOMPARE(format.sampleRate, 0.0);
        QCOMPARE(format.channelCount, 0);
        input.installTap(4096, format, [](const AudioInputBuffer&) {});
        QVERIFY(!input.start());
        QVERIFY(!input.isRunning());
        input.removeTap();
    }
};

SOMVALE_TEST(TestAudioBackends)
#include "test_audio_backends.moc"
