// The controller stores its five settings together on every slider step. Each stored change rewrites the
// preferences file atomically, so five single sets cost five file writes; a batch of the same five sets
// costs one. Both run over the same file, filled like a real one (settings and cloud counters).

#include "platform/files/preferences.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace somvale;

namespace {

// A preferences file in its own temporary folder, holding what a used installation holds.
struct StoreBench {
    QTemporaryDir dir;
    JsonFilePreferences prefs{dir.filePath(QStringLiteral("preferences.json"))};

    StoreBench() {
        PreferencesBatch batch(prefs);
        batch.setBool(QStringLiteral("cloud_upload_enabled"), true);
        batch.setInt(QStringLiteral("cloud_mask_off_streak"), 0);
        batch.setInt(QStringLiteral("cloud_resume_used"), 2);
        batch.setString(QStringLiteral("cloud_resume_day"), QStringLiteral("2026-03-10"));
        batch.setInt(QStringLiteral("gateway.quota.used"), 180);
        batch.setInt(QStringLiteral("gateway.quota.limit"), 300);
        batch.setString(QStringLiteral("gateway.quota.day"), QStringLiteral("2026-03-10"));
        batch.setString(QStringLiteral("device.stamp"),
                        QStringLiteral("5f0c3a5e-1d2b-4c7e-9a61-0b8f7f3c2d11"));
    }
};

template <typename Store> void writeFiveSettings(Store& store, std::int64_t step) {
    store.setString(QStringLiteral("guard.language"),
                    (step & 1) ? QStringLiteral("en") : QStringLiteral("zh"));
    store.setString(QStringLiteral("guard.fillMode"), QStringLiteral("FRONT_SCREEN"));
    store.setDouble(QStringLiteral("guard.screenBrightness"), 0.05 + double(step % 95) / 100.0);
    store.setDouble(QStringLiteral("guard.torchLevel"), 0.5);
    store.setInt(QStringLiteral("guard.intervalSeconds"), 5 + step % 6);
}

void BM_FiveKeyBatch(benchmark::State& state) {
    StoreBench bench;
    std::int64_t step = 0;
    for (auto _ : state) {
        PreferencesBatch batch(bench.prefs);
        writeFiveSettings(batch, ++step);
    }
    state.counters["file_writes"] = 1;
}
BENCHMARK(BM_FiveKeyBatch)->Unit(benchmark::kMicrosecond);

// Baseline: the same five values, each set on its own and written through before the next.
void BM_FiveSingleSetsBaseline(benchmark::State& state) {
    StoreBench bench;
    std::int64_t step = 0;
    for (auto _ : state)
        writeFiveSettings(bench.prefs, ++step);
    state.counters["file_writes"] = 5;
}
BENCHMARK(BM_FiveSingleSetsBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
