#include "policies/snore_heuristics.h"

#include <QTest>

#include "support/test_registry.h"

#include <cmath>
#include <vector>

using namespace somvale;

using Samples = std::vector<std::int16_t>;
Q_DECLARE_METATYPE(Samples)

namespace {
Samples constant(std::size_t n, std::int16_t value) { return Samples(n, value); }

Samples alternating(std::size_t n, std::int16_t amplitude)
{
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(i % 2 == 0 ? amplitude : -amplitude);
    return s;
}

Samples zeroAndPeak(std::size_t n, std::int16_t peak)
{
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(i % 2 == 0 ? 0 : peak);
    return s;
}

// `crossings` sign changes (each after two samples) in a steady loud window of n samples.
Samples signFlips(std::size_t n, std::size_t crossings, std::int16_t amplitude)
{
    Samples s(n);
    int sign = 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && i <= 2 * crossings && i % 2 == 0)
            sign = -sign;
        s[i] = static_cast<std::int16_t>(sign * amplitude);
    }
    return s;
}

// A sine of the given period in samples: a low tone for long periods, a hiss-like one for short.
Samples sine(std::size_t n, double period, double amplitude)
{
    Samples s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * double(i) / period)));
    return s;
}
} // namespace

class TestSnoreHeuristics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void verdict_data()
    {
        QTest::addColumn<Samples>("samples");
        QTest::addColumn<bool>("snoreLike");
        QTest::newRow("31 loud samples are too few") << constant(31, 600) << false;
        QTest::newRow("32 samples are analysed") << constant(32, 600) << true;
        QTest::newRow("silence") << constant(8000, 0) << false;
        QTest::newRow("steady 600 is loud enough") << constant(8000, 600) << true;
        QTest::newRow("steady 500 is too quiet") << constant(8000, 500) << false;
        QTest::newRow("steady negative") << constant(8000, -600) << true;
        QTest::newRow("alternating full swing") << alternating(8000, 10000) << false;
        QTest::newRow("low hum 100 Hz at 16 kHz") << sine(8000, 160.0, 8000.0) << true;
        // Period 8: few enough crossings (0.25) yet too many for the 0.22 limit.
        QTest::newRow("2 kHz tone crosses too often") << sine(8000, 8.0, 8000.0) << false;
        // 0, a, 0, a …: no crossings at all (zero is non-negative), but the moving average keeps only
        // half the energy (0.5 < 0.55).
        QTest::newRow("spikes without crossings lose the low band") << zeroAndPeak(8000, 8000) << false;
        // 51 samples: 11 crossings give exactly 0.22 (the limit is inclusive), 12 give 0.24.
        QTest::newRow("crossings at the limit") << signFlips(51, 11, 8000) << true;
        QTest::newRow("crossings over the limit") << signFlips(51, 12, 8000) << false;
        QTest::newRow("extreme samples") << Samples{std::int16_t(-32768), std::int16_t(32767)} << false;
    }
    void verdict()
    {
        QFETCH(Samples, samples);
        QFETCH(bool, snoreLike);
        QCOMPARE(SnoreHeuristics::analyze(samples).snoreLike, snoreLike);
    }

    void measuresOfTheFixtures()
    {
        QCOMPARE(SnoreHeuristics::analyze(constant(31, 20000)), SnoreFeatures{});
        QCOMPARE(SnoreHeuristics::analyze(constant(8000, 0)), SnoreFeatures{});

        const SnoreFeatures steady = SnoreHeuristics::analyze(constant(8000, 600));
        QCOMPARE(steady.rms, static_cast<float>(600.0 / 32768.0)); // ≈ 0.0183
        QCOMPARE(steady.lowRatio, 1.0f);
        QCOMPARE(steady.zcr, 0.0f);
        const SnoreFeatures spikes = SnoreHeuristics::analyze(zeroAndPeak(8000, 8000));
        QCOMPARE(spikes.zcr, 0.0f);
        // 7999 of the 8000 averaged pairs keep a quarter of a spike's energy; the first pairs 0 with itself.
        QCOMPARE(spikes.lowRatio, static_cast<float>(7999.0 / 16000.0));

        QCOMPARE(SnoreHeuristics::analyze(alternating(8000, 10000)).zcr, 1.0f);
        // The moving average of +a/−a is zero apart from the first sample paired with itself.
        QVERIFY(SnoreHeuristics::analyze(alternating(8000, 10000)).lowRatio < 0.001f);

        // The first sample is paired with itself, so -5 then zeros is exactly one crossing.
        Samples dip = constant(101, 0);
        dip[0] = -5;
        QCOMPARE(SnoreHeuristics::analyze(dip).zcr, 1.0f / 100.0f);

        // Zero is non-negative: 0 → -1 → 0 → -1 … crosses at every step.
        QCOMPARE(SnoreHeuristics::analyze(alternating(64, 0)).zcr, 0.0f);
        Samples zeroMinus(64);
        for (std::size_t i = 0; i < zeroMinus.size(); ++i)
            zeroMinus[i] = static_cast<std::int16_t>(i % 2 == 0 ? 0 : -1);
        QCOMPARE(SnoreHeuristics::analyze(zeroMinus).zcr, 1.0f);
    }

    void levelBoundaryIsInclusive()
    {
        // The first level at or above 0.018 passes, the one below fails; both are otherwise ideal.
        // 590/32768 ≈ 0.01801 and 589/32768 ≈ 0.01797.
        QVERIFY(SnoreHeuristics::analyze(constant(4000, 590)).snoreLike);
        QVERIFY(!SnoreHeuristics::analyze(constant(4000, 589)).snoreLike);
    }
};

SOMVALE_TEST(TestSnoreHeuristics)
#include "test_snore_heuristics.moc"
