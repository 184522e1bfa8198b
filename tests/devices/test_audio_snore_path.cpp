#include "devices/snore_sample.h"
#include "devices/snore_windowing.h"
#include "policies/snore_heuristics.h"

#include "support/fake_audio_rig.h"
#include "support/test_registry.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

namespace {

// A float that the listener turns into exactly `value`.
float exactly(int value) {
    return (static_cast<float>(value) + (value < 0 ? -0.5f : 0.5f)) / 32767.0f;
}

// Input sample i (from 1) converts to i, so a window names the input samples it took.
std::vector<float> ramp(int count) {
    std::vector<float> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(exactly(i));
    return out;
}

// Steady, quiet hum at a level of 600: snore-like. Silence is not.
const float snoreLevel = exactly(600);

std::vector<float> filled(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

} // namespace

// From microphone buffers to the published snapshot: thinning, sample conversion, windows, tracker.
class TestAudioSnorePath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sampleConversion_data() {
        QTest::addColumn<float>("input");
        QTest::addColumn<int>("expected");
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("full scale") << 1.0f << 32767;
        QTest::newRow("negative full scale, never -32768") << -1.0f << -32767;
        QTest::newRow("half truncates") << 0.5f << 16383;
        QTest::newRow("negative half truncates toward zero") << -0.5f << -16383;
        QTest::newRow("tiny negative is zero") << -1e-6f << 0;
        QTest::newRow("above full scale") << 1.7f << 32767;
        QTest::newRow("below full scale") << -3.0f << -32767;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << -32767;
        QTest::newRow("+infinity") << inf << 32767;
        QTest::newRow("-infinity") << -inf << -32767;
    }
    void sampleConversion() {
        QFETCH(float, input);
        QFETCH(int, expected);
        QCOMPARE(int(snoreSample(input)), expected);
    }

    void thinning_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("split"); // the input arrives as two buffers, cut here
        QTest::addColumn<QList<int>>("taken");
        QTest::addColumn<double>("phaseAfter");
        QTest::newRow("48 kHz takes every third") << 48000.0 << 0 << QList<int>{3, 6, 9, 12, 15, 18} << 0.0;
        QTest::newRow("48 kHz across buffers") << 48000.0 << 7 << QList<int>{3, 6, 9, 12, 15, 18} << 0.0;
        QTest::newRow("44.1 kHz gaps of 2 or 3")
            << 44100.0 << 0 << QList<int>{3, 6, 9, 12, 14, 17} << 1.46250;
        QTest::newRow("44.1 kHz across buffers")
            << 44100.0 << 13 << QList<int>{3, 6, 9, 12, 14, 17} << 1.46250;
        QTest::newRow("16 kHz takes all")
            << 16000.0 << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}
            << 0.0;
        // Below the target rate nothing is repeated: the phase simply grows by 1 - step per sample.
        QTest::newRow("8 kHz takes each once")
            << 8000.0 << 5 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}
            << 9.0;
    }
    void thinning() {
        QFETCH(double, rate);
        QFETCH(int, split);
        QFETCH(QList<int>, taken);
        QFETCH(double, phaseAfter);
        const std::vector<float> input = ramp(18);
        SnoreWindowing windowing;
        const double step = SnoreWindowing::step(rate);
        const std::span<const float> all(input);
        QVERIFY(!windowing.feed(all.first(std::size_t(split)), step));
        QVERIFY(!windowing.feed(all.subspan(std::size_t(split)), step));
        QList<int> got;
        for (const std::int16_t sample : windowing.window())
            got.append(sample);
        QCOMPARE(got, taken);
        QCOMPARE(windowing.phase(), phaseAfter);
    }

    // At 48 kHz a window takes 24000 input samples, a little under six buffers of 4096; the buffer
    // that fills it is read no further.
    void windowCutsItsBuffer() {
        SnoreWindowing windowing;
        const std::vector<float> buffer = filled(4096, 0.1f);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!windowing.feed(buffer, 3.0));
        const auto consumed = windowing.feed(buffer, 3.0);
        QVERIFY(consumed);
        QCOMPARE(*consumed, std::size_t(24000 - 5 * 4096));
        QCOMPARE(windowing.window().size(), SnoreWindowing::windowSamples);
        windowing.clearWindow();
        QVERIFY(windowing.window().empty());
    }

    // Six microphone buffers make one window; its level and verdict reach the snapshot.
    void buffersBecomeWindows() {
        FakeAudioRig rig;
        rig.start();
        rig.deliver(filled(5 * 4096, snoreLevel), 48000);
        QCOMPARE(rig.audio->snapshot().windows, 0);

        rig.deliver(filled(4096, snoreLevel), 48000);
        const std::vector<std::int16_t> expectedWindow(8000, 600);
        SnoreSnapshot expected;
        expected.state = SnoreListenState::listening;
        expected.positives = 1;
        expected.windows = 1;
        expected.rms = SnoreHeuristics::analyze(expectedWindow).rms;
        QCOMPARE(rig.audio->snapshot(), expected);
        QVERIFY(std::abs(expected.rms - 0.0183f) < 0.0001f);
    }

    // Only the first channel is heard: loud noise on the second changes nothing.
    void firstChannelOnly() {
        FakeAudioRig rig;
        rig.input->setFormat({48000, 2});
        rig.start();
        std::vector<float> stereo;
        for (int i = 0; i < 24000; ++i) {
            stereo.push_back(snoreLevel);
            stereo.push_back(i % 2 ? 1.0f : -1.0f);
        }
        QVERIFY(rig.input->deliver(stereo, 48000, 2));
        rig.drain();
        QCOMPARE(rig.audio->snapshot().positives, 1);
        QCOMPARE(rig.audio->snapshot().windows, 1);
    }

    // After a window, input is ignored for 200 ms and the rest of the filling buffer is dropped.
    void pauseAfterWindow() {
        FakeAudioRig rig;
        rig.start();
        std::vector<float> first = filled(24000 + 600, snoreLevel); // 200 taken samples after the window
        rig.deliver(first, 48000, first.size());
        QCOMPARE(rig.audio->snapshot().windows, 1);

        rig.scheduler.advance(199ms);
        rig.deliver(filled(24000, snoreLevel), 48000); // within the pause: dropped whole
        QCOMPARE(rig.audio->snapshot().windows, 1);

        rig.scheduler.advance(1ms);
        // Had the tail of the first buffer been kept, this would complete a window.
        rig.deliver(filled(24000 - 600, snoreLevel), 48000);
        QCOMPARE(rig.audio->snapshot().windows, 1);
        rig.deliver(filled(600, snoreLevel), 48000);
        QCOMPARE(rig.audio->snapshot().windows, 2);
    }

    // Four snore-like windows confirm; the confirmation's age comes from the uptime of each window.
    void confirmationOverWindows() {
        FakeAudioRig rig;
        rig.start();
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                rig.scheduler.advance(700ms);
            rig.deliver(filled(24000, snoreLevel), 48000);
        }
        QCOMPARE(rig.audio->snapshot().state, SnoreListenState::confirmed);
        QCOMPARE(rig.audio->snapshot().confirmedForMs, 0);

        rig.scheduler.advance(700ms);
        rig.deliver(filled(24000, 0.0f), 48000);
        const SnoreSnapshot held = rig.audio->snapshot();
        QCOMPARE(held.state, SnoreListenState::confirmed);
        QCOMPARE(held.confirmedForMs, 700);
        QCOMPARE(held.positives, 4);
        QCOMPARE(held.rms, 0.0f);

        // Silence wears the confirmation off; the history never holds more than eight windows.
        for (int i = 0; i < 7; ++i) {
            rig.scheduler.advance(700ms);
            rig.deliver(filled(24000, 0.0f), 48000);
        }
        const SnoreSnapshot after = rig.audio->snapshot();
        QCOMPARE(after.state, SnoreListenState::listening);
        QCOMPARE(after.confirmedForMs, 0);
        QCOMPARE(after.windows, 8);
        QCOMPARE(after.positives, 0);
    }

    // Full-scale steps (+32767 to -32767) go through the analysis without overflow.
    void fullScaleSquareWave() {
        FakeAudioRig rig;
        rig.input->setFormat({16000, 1});
        rig.start();
        std::vector<float> square;
        for (int i = 0; i < 8000; ++i)
            square.push_back(i % 2 ? -1.0f : 1.0f);
        rig.deliver(square, 16000);
        const SnoreSnapshot snapshot = rig.audio->snapshot();
        QCOMPARE(snapshot.windows, 1);
        QCOMPARE(snapshot.positives, 0);
        QCOMPARE(snapshot.rms, static_cast<float>(std::sqrt((32767.0 / 32768.0) * (32767.0 / 32768.0))));
    }

    // Buffers the analysis cannot use are dropped without a trace.
    void unusableBuffersDropped_data() {
        QTest::addColumn<bool>("floatSamples");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<double>("rate");
        QTest::newRow("not float") << false << qint64(24000) << 48000.0;
        QTest::newRow("no frames") << true << qint64(0) << 48000.0;
        QTest::newRow("rate 0") << true << qint64(24000) << 0.0;
        QTest::newRow("negative rate") << true << qint64(24000) << -48000.0;
        QTest::newRow("NaN rate") << true << qint64(24000) << std::numeric_limits<double>::quiet_NaN();
    }
    void unusableBuffersDropped() {
        QFETCH(bool, floatSamples);
        QFETCH(qint64, frames);
        QFETCH(double, rate);
        FakeAudioRig rig;
        rig.start();
        const std::vector<float> samples = filled(24000, snoreLevel);
        AudioInputBuffer buffer;
        buffer.samples = floatSamples ? samples.data() : nullptr;
        buffer.channelCount = 1;
        buffer.frameLength = frames;
        buffer.sampleRate = rate;
        for (int i = 0; i < 3; ++i)
            QVERIFY(rig.input->deliverBuffer(buffer));
        rig.drain();
        SnoreSnapshot listening;
        listening.state = SnoreListenState::listening;
        QCOMPARE(rig.audio->snapshot(), listening);
    }
};

SOMVALE_TEST(TestAudioSnorePath)
#include "test_audio_snore_path.moc"
