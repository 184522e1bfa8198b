// Re-encoding a 1920 x 1080 camera still for upload (a drawn bedside scene, and a hard textured
// still), against the bare full-size decode + smooth scale to 640 x 360 + encode at quality 55 of
// the same image with the same library. Goal: the re-encode costs at most 0.5 times the bare path
// ("ratio"). Each iteration runs both, one after the other, so that the ratio compares timings taken
// under the same machine load; the reported time per iteration is the re-encode's.
#include "cloud/image_encode.h"

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "policies/aim_test_images.h" // the drawn bedside still of the aim-check tests
#include "support/test_jpeg.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

// A 1920 × 1080 JPEG at quality 90 with gradients, per-pixel noise and a fine crossed pattern: a hard
// case, whose entropy decoding alone takes most of a full decode.
const QByteArray& texturedJpeg() {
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

// The drawn bedside scene of the aim-check tests at 1920 × 1080 with a little sensor noise, encoded
// as the camera service encodes its stills (quality 85).
const QByteArray& bedsideJpeg() {
    static const QByteArray bytes = [] {
        QImage image = somvale::test::bedsideFaceImage()
                           .scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
        std::uint32_t seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int((seed >> 24) % 7) - 3;
                const QRgb p = line[x];
                line[x] = qRgb(std::clamp(qRed(p) + noise, 0, 255), std::clamp(qGreen(p) + noise, 0, 255),
                               std::clamp(qBlue(p) + noise, 0, 255));
            }
        }
        return somvale::test::jpegBytes(image, 85);
    }();
    return bytes;
}

qsizetype bareDecodeScaleEncode(const QByteArray& input) {
    const QImage decoded = QImage::fromData(input, "JPEG");
    const QImage scaled = decoded.scaled(640, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(55);
    writer.write(scaled);
    return out.size();
}

double secondsOf(auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_JpegForCloud(benchmark::State& state, const QByteArray& (*still)()) {
    const QByteArray& input = still();
    qsizetype ours = 0;
    qsizetype bareSize = 0;
    double bare = 0;
    double whole = 0;
    for (auto _ : state) {
        bare += secondsOf([&] { bareSize = bareDecodeScaleEncode(input); });
        const double seconds = secondsOf([&] {
            const auto out = somvale::ImageEncode::jpegForCloud(input);
            ours = out ? out->size() : 0;
        });
        benchmark::DoNotOptimize(ours);
        benchmark::DoNotOptimize(bareSize);
        whole += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio"] = whole / bare;
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["jpeg_KiB"] = double(ours) / 1024.0;
    state.counters["bare_jpeg_KiB"] = double(bareSize) / 1024.0;
    state.counters["input_KiB"] = double(input.size()) / 1024.0;
}
BENCHMARK_CAPTURE(BM_JpegForCloud, bedside, bedsideJpeg)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_JpegForCloud, textured, texturedJpeg)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

SOMVALE_BENCHMARK_MAIN(QGuiApplication)
