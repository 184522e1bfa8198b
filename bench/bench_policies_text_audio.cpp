// Cost of two decision rules on their real inputs, each beside a baseline in the same run.
// - SnoreHeuristics::analyze on one 8000-sample window (half a second at 16 kHz), reported as a
//   real-time factor: seconds of sound analysed per second of CPU (the goal is above 1000). The
//   baseline is a bare sum-of-squares pass over the same window, the least any level measure costs.
// - LabelParser::parse on a 200-character reply; the baseline upper-cases the same text, the step
//   the parser cannot avoid.

#include "policies/label_parser.h"
#include "policies/snore_heuristics.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace somvale;

namespace {

constexpr std::size_t windowSamples = 8000;
constexpr double windowSeconds = 0.5;

// A snore-like hum with a little hiss: low tone plus a faster ripple, as a microphone would give.
std::vector<std::int16_t> snoreWindow()
{
    std::vector<std::int16_t> samples(windowSamples);
    for (std::size_t i = 0; i < windowSamples; ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        const double v = 6000.0 * std::sin(2.0 * std::numbers::pi * 110.0 * t)
            + 600.0 * std::sin(2.0 * std::numbers::pi * 2300.0 * t);
        samples[i] = static_cast<std::int16_t>(std::lround(v));
    }
    return samples;
}

void realTimeFactor(benchmark::State& state)
{
    // Rate counters divide by the elapsed time: window seconds per second of analysis.
    state.counters["realtime_factor"] =
        benchmark::Counter(windowSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SnoreHeuristicsAnalyze(benchmark::State& state)
{
    const std::vector<std::int16_t> samples = snoreWindow();
    for (auto _ : state) {
        SnoreFeatures features = SnoreHeuristics::analyze(samples);
        benchmark::DoNotOptimize(features);
    }
    realTimeFactor(state);
}
BENCHMARK(BM_SnoreHeuristicsAnalyze);

void BM_SnoreBaselineSumOfSquares(benchmark::State& state)
{
    const std::vector<std::int16_t> samples = snoreWindow();
    for (auto _ : state) {
        double sum = 0;
        for (const std::int16_t s : samples) {
            const double x = s / 32768.0;
            sum += x * x;
        }
        benchmark::DoNotOptimize(sum);
    }
    realTimeFactor(state);
}
BENCHMARK(BM_SnoreBaselineSumOfSquares);

// A model's reply of exactly 200 characters, with its label past the 80th character.
QString reply()
{
    QString text = QStringLiteral("\n\nLooking at the image, the person lying on the pillow appears to have the nasal "
                                  "cushion pulled aside and the tube hanging loose, so the answer is MASK_OFF. ");
    while (text.size() < 200)
        text += QLatin1Char('.');
    text.truncate(200);
    return text;
}

void BM_LabelParserParse(benchmark::State& state)
{
    const QString text = reply();
    for (auto _ : state) {
        CloudClassification c = LabelParser::parse(text);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_LabelParserParse);

void BM_LabelBaselineToUpper(benchmark::State& state)
{
    const QString text = reply();
    for (auto _ : state) {
        QString upper = text.toUpper();
        benchmark::DoNotOptimize(upper);
    }
}
BENCHMARK(BM_LabelBaselineToUpper);

} // namespace

BENCHMARK_MAIN();
