// One still as the camera service makes it: a 1280 x 720 camera frame (32-bit BGRA, the format the
// service prefers) turned into an image and encoded as JPEG at quality 0.85, against a bare QImage
// JPEG encode of the same picture. A third pair member shows the still path alone on an image that is
// already rendered. The goal: the still costs at most 1.2 times the bare encode.

#include "devices/frame_capture_jpeg.h"
#include "platform/camera/qt_camera_backend.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <benchmark/benchmark.h>

#include "bench_main.h"

#include <cstring>
#include <random>

using namespace somvale;

namespace {

// A bedside-like picture: smooth shading with sensor-like noise, so the encoder has real work.
QImage scene()
{
    QImage image(1280, 720, QImage::Format_RGB32);
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int base = 40 + (x * 120) / image.width() + (y * 60) / image.height();
            const auto channel = [&](int offset) { return std::clamp(base + offset + grain(noise), 0, 255); };
            row[x] = qRgb(channel(20), channel(0), channel(-15));
        }
    }
    return image;
}

QVideoFrame cameraFrame(const QImage& image)
{
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), image.constScanLine(y),
                    std::size_t(image.width()) * 4);
    frame.unmap();
    return frame;
}

const QImage& picture()
{
    static const QImage image = scene();
    return image;
}

void BM_StillFromCameraFrame(benchmark::State& state)
{
    const QVideoFrame frame = cameraFrame(picture());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto jpeg = stillJpegData(QtCameraBackend::frameFrom(frame), true, CameraPosition::back);
        if (!jpeg)
            state.SkipWithError("no still");
        bytes = jpeg ? std::size_t(jpeg->size()) : 0;
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["jpeg_KiB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_StillFromCameraFrame)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_StillFromRenderedImage(benchmark::State& state)
{
    const QImage image = picture();
    const CameraFrame frame{true, image.size(), [image] { return image; }};
    for (auto _ : state) {
        const auto jpeg = stillJpegData(frame, true, CameraPosition::back);
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_StillFromRenderedImage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Baseline: the same picture straight into Qt's JPEG writer at quality 85.
void BM_BareQImageJpeg(benchmark::State& state)
{
    const QImage image = QtCameraBackend::frameFrom(cameraFrame(picture())).render();
    std::size_t bytes = 0;
    for (auto _ : state) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        writer.write(image);
        bytes = std::size_t(jpeg.size());
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["jpeg_KiB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_BareQImageJpeg)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

SOMVALE_BENCHMARK_MAIN(QGuiApplication)
