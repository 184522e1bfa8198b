// The event log's costs that a guard night feels: one append (below the size limit and in steady state
// at it), the log page's read-back of the newest 160 lines against a plain tail read of the same file,
// and one compaction of an 8 MiB file.

#include "records/night_event_log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace somvale;

namespace {

// A records environment over its own temporary folder with a clock that the benchmark moves.
struct LogBench {
    QTemporaryDir dir;
    std::shared_ptr<Moment> now = std::make_shared<Moment>(Moment::fromSecondsSince1970(1767225600));
    RecordsEnvironment env;

    LogBench() {
        const QString base = dir.path();
        env.baseFolder = [base]() -> std::optional<QString> { return base; };
        auto clock = now;
        env.now = [clock] { return *clock; };
        QDir(base).mkpath(QStringLiteral("MaskFrames"));
    }
    [[nodiscard]] QString logPath() const {
        return dir.path() + QStringLiteral("/MaskFrames/night-events.jsonl");
    }
};

// A round's event as the controller writes it (about 330 bytes).
QJsonObject roundEvent(qint64 round) {
    return {
        {QStringLiteral("kind"), QStringLiteral("cycle")},
        {QStringLiteral("sleep_day"), QStringLiteral("2026-01-01")},
        {QStringLiteral("circuit"), QStringLiteral("closed")},
        {QStringLiteral("circuit_fails"), 0},
        {QStringLiteral("upload_enabled"), true},
        {QStringLiteral("resume_used"), 0},
        {QStringLiteral("resume_remaining"), 10},
        {QStringLiteral("foreground"), true},
        {QStringLiteral("settle_armed"), true},
        {QStringLiteral("classify_used"), 180},
        {QStringLiteral("classify_remaining"), 120},
        {QStringLiteral("classify_limit"), 300},
        {QStringLiteral("vote"), QStringLiteral("MASK_ON")},
        {QStringLiteral("note"),
         QStringLiteral("第 %1 轮：口罩佩戴正常 · 推理 1234 ms · 全程 2345 ms").arg(round)},
    };
}

// Recent round lines, one second apart and ending at `end`, `bytes` bytes in all (whole lines).
QByteArray recentLog(qint64 bytes, Moment end) {
    QByteArray out;
    out.reserve(bytes + 512);
    const qint64 lines = bytes / 330;
    for (qint64 i = 0; out.size() < bytes; ++i) {
        QJsonObject event = roundEvent(i);
        event.insert(QStringLiteral("time"), NightEventLog::localISO(end.addingSeconds(double(i - lines))));
        out += QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

void appendRounds(benchmark::State& state, qint64 startBytes) {
    LogBench bench;
    writeFile(bench.logPath(), recentLog(startBytes, *bench.now));
    qint64 round = 0;
    for (auto _ : state) {
        *bench.now = bench.now->addingSeconds(1);
        NightEventLog::append(roundEvent(++round), bench.env);
    }
    state.counters["final_MiB"] = double(QFileInfo(bench.logPath()).size()) / 1048576.0;
}

// 10000 appends add about 3.3 MB: from 1 MiB the file stays well below the limit.
void BM_AppendBelowLimit(benchmark::State& state) {
    appendRounds(state, 1 << 20);
}
BENCHMARK(BM_AppendBelowLimit)->Iterations(10000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// Starting just under the limit, 10000 appends cross it and compact about three times: the mean is
// the steady-state cost of an append, compaction included.
void BM_AppendAtLimit(benchmark::State& state) {
    appendRounds(state, NightEventLog::maxBytes - 1000);
}
BENCHMARK(BM_AppendAtLimit)->Iterations(10000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

LogBench& eightMiBLog() {
    static LogBench* bench = [] {
        auto* b = new LogBench;
        writeFile(b->logPath(), recentLog(NightEventLog::maxBytes, *b->now));
        return b;
    }();
    return *bench;
}

// The log page's read-back, as it runs while the app keeps the file (its line count known).
void BM_RecentSummaries160(benchmark::State& state) {
    LogBench& bench = eightMiBLog();
    benchmark::DoNotOptimize(NightEventLog::recentSummaries(160, bench.env)); // first read counts the lines
    for (auto _ : state)
        benchmark::DoNotOptimize(NightEventLog::recentSummaries(160, bench.env));
}
BENCHMARK(BM_RecentSummaries160)->Unit(benchmark::kMicrosecond);

// The first read-back after launch: the line count is not known yet, so the file is counted once.
void BM_RecentSummaries160FirstRead(benchmark::State& state) {
    LogBench& first = eightMiBLog();
    static LogBench* second = [] {
        auto* b = new LogBench;
        writeFile(b->logPath(), recentLog(NightEventLog::maxBytes, *b->now));
        return b;
    }();
    bool flip = false;
    for (auto _ : state) {
        // Alternating files forgets the other file's count every time.
        benchmark::DoNotOptimize(
            NightEventLog::recentSummaries(160, (flip = !flip) ? first.env : second->env));
    }
}
BENCHMARK(BM_RecentSummaries160FirstRead)->Unit(benchmark::kMicrosecond);

// Baseline: the last 160 lines of the same file as text, with plain QFile reads from the end.
void BM_BaselineTail160(benchmark::State& state) {
    const QString path = eightMiBLog().logPath();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        const qint64 size = file.size();
        QByteArray tail;
        qint64 start = size;
        qsizetype cut = -1;
        while (start > 0) {
            start = std::max<qint64>(0, start - 65536);
            file.seek(start);
            tail = file.read(size - start);
            // The 161st line feed from the end starts the 160 lines.
            qsizetype pos = tail.size() - 1;
            int feeds = 0;
            while (pos > 0 && feeds < 161) {
                pos = tail.lastIndexOf('\n', pos - 1);
                if (pos < 0)
                    break;
                ++feeds;
            }
            if (feeds == 161) {
                cut = pos + 1;
                break;
            }
        }
        QStringList lines;
        lines.reserve(160);
        qsizetype from = std::max<qsizetype>(cut, 0);
        while (from < tail.size()) {
            const qsizetype end = tail.indexOf('\n', from);
            lines.append(QString::fromUtf8(tail.constData() + from, (end < 0 ? tail.size() : end) - from));
            from = end < 0 ? tail.size() : end + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_BaselineTail160)->Unit(benchmark::kMicrosecond);

// One compaction of a file just over 8 MiB of recent lines (trimmed by size to leave headroom).
void BM_Compaction8MiB(benchmark::State& state) {
    LogBench bench;
    const QByteArray file = recentLog(NightEventLog::maxBytes + 400, *bench.now);
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(bench.logPath(), file);
        state.ResumeTiming();
        if (!NightEventLog::compact(bench.env))
            std::abort();
    }
    state.counters["after_MiB"] = double(QFileInfo(bench.logPath()).size()) / 1048576.0;
}
BENCHMARK(BM_Compaction8MiB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
