// Re-encoding a camera still for upload, against the bare decode + scale + encode of the same image
// with the same library. Prints the ratio of the two at the end (goal: at most 1.2).
#include "cloud/image_encode.h"

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "support/test_jpeg.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A 1920 × 1080 JPEG at quality 90 with gradients and fine texture, like a camera still.
const QByteArray& cameraJpeg() {
    static const QByteArray bytes = [] {
        QImage image(1920, 1080, QImage::Format_RGB32);
        std::uint32_t seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28);
                line[x] =
                    qRgb((x * 255 / 1920 + noise) & 255, (y * 255 / 1080 + noise) & 255, ((x ^ y) & 255));
            }
        }
        return somvale::test::jpegBytes(image, 90);
    }();
    return bytes;
}

void BM_JpegForCloud(benchmark::State& state) {
    const QByteArray& input = cameraJpeg();
    qsizetype size = 0;
    for (auto _ : state) {
        const auto out = somvale::ImageEncode::jpegForCloud(input);
        size = out ? out->size() : 0;
        benchmark::DoNotOptimize(size);
    }
    state.counters["jpeg_KiB"] = double(size) / 1024.0;
}
BENCHMARK(BM_JpegForCloud)->Unit(benchmark::kMillisecond);

// Baseline: decode, smooth scale to 640 × 360, encode at quality 55; nothing else.
void BM_BareDecodeScaleEncode(benchmark::State& state) {
    const QByteArray& input = cameraJpeg();
    qsizetype size = 0;
    for (auto _ : state) {
        const QImage decoded = QImage::fromData(input, "JPEG");
        const QImage scaled = decoded.scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(55);
        writer.write(scaled);
        size = out.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["jpeg_KiB"] = double(size) / 1024.0;
}
BENCHMARK(BM_BareDecodeScaleEncode)->Unit(benchmark::kMillisecond);

// Remembers the mean real time of each benchmark so that the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> times; // real, CPU
};

} // namespace

SOMVALE_BENCHMARK_MAIN(QGuiApplication)
