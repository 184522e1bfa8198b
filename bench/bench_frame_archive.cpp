// The still archive's save in a folder crowded with files it did not write (names like its own, such
// as frame-<n>.jpg, and others), paired with a plain listing of the same folder. Goal: the strays add
// no more to a save than one listing of them costs; the save's own work (two synced writes and the
// pruning of the twelve stills) stays the same as in an empty folder.

#include "records/frame_archive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace somvale;

namespace {

struct ArchiveBench {
    QTemporaryDir dir;
    std::shared_ptr<Moment> now = std::make_shared<Moment>(Moment::fromSecondsSince1970(1767225600));
    RecordsEnvironment env;

    explicit ArchiveBench(int strays) {
        const QString base = dir.path();
        env.baseFolder = [base]() -> std::optional<QString> { return base; };
        auto clock = now;
        env.now = [clock] { return *clock; };
        QDir(base).mkpath(QStringLiteral("MaskFrames"));
        const QDir folder(base + QStringLiteral("/MaskFrames"));
        for (int i = 0; i < strays; ++i) {
            // Half named like stills, half other files of the folder's owner.
            const QString name =
                i % 2 == 0 ? QStringLiteral("frame-%1.jpg").arg(i) : QStringLiteral("notes-%1.txt").arg(i);
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
        }
        for (int i = 0; i < FrameArchive::keep; ++i)
            save();
    }
    void save() {
        *now = now->addingSeconds(8);
        ArchivePayload payload;
        payload.capturedAt = *now;
        payload.result = QStringLiteral("面罩正常");
        payload.vote = QStringLiteral("MASK_ON");
        payload.fillMode = QStringLiteral("FRONT_SCREEN");
        payload.jpeg = QByteArray(40 * 1024, 'j');
        FrameArchive::save(payload, env);
    }
    [[nodiscard]] QString folder() const { return dir.path() + QStringLiteral("/MaskFrames"); }
};

void BM_SaveAmongStrayFiles(benchmark::State& state) {
    ArchiveBench bench(int(state.range(0)));
    for (auto _ : state)
        bench.save();
    state.counters["files"] = double(QDir(bench.folder()).count());
}
BENCHMARK(BM_SaveAmongStrayFiles)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

// Baseline: one unsorted listing of the same folder, each name looked at once.
void BM_PlainListingBaseline(benchmark::State& state) {
    ArchiveBench bench(int(state.range(0)));
    for (auto _ : state) {
        qsizetype names = 0;
        QDirIterator it(bench.folder(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            names += it.fileName().startsWith(QLatin1String("frame-")) ? 1 : 0;
        }
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_PlainListingBaseline)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
