// The aim check of one still against the bare OpenCV face detection at its defaults (frontal-face
// cascade, every window size, on the grey image) on the same decoded 640 × 480 JPEG: "ratio" is the
// scan's time over the bare detection's. For comparison, "ratio_to_face_pass" is the scan over a face
// pass on the full image limited to faces of 0.12 of the width (how the scan searched faces before
// it shrank the image first). Each iteration runs the bare detection, that face pass and the whole
// scan one after the other, so that the ratios compare timings taken under the same machine load.
// The reported time per iteration is the scan's.

#include "policies/aim_scanner.h"
#include "policies/opencv_aim_analyzer.h"

#include "policies/aim_test_images.h" // the drawn bedside still of the aim-check tests

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <chrono>
#include <cmath>

using namespace somvale;

namespace {

std::size_t detectFaces(const QImage& image, cv::CascadeClassifier& cascade, cv::Size minSize) {
    const cv::Mat colour(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                         static_cast<std::size_t>(image.bytesPerLine()));
    cv::Mat gray;
    cv::cvtColor(colour, gray, cv::COLOR_BGRA2GRAY);
    std::vector<cv::Rect> faces;
    cascade.detectMultiScale(gray, faces, 1.1, 3, 0, minSize);
    return faces.size();
}

double secondsOf(auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AimScannerEvaluate(benchmark::State& state) {
    const QImage image = test::bedsideFaceImage();
    cv::CascadeClassifier cascade(QDir(OpenCvAimAnalyzer::installedCascadeDirectory())
                                      .filePath(QLatin1String(OpenCvAimAnalyzer::faceCascadeFile))
                                      .toStdString());
    if (cascade.empty() || image.format() != QImage::Format_RGB32) {
        state.SkipWithError("no face cascade or an unexpected image format");
        return;
    }
    const int minFace = static_cast<int>(std::floor(0.12f * static_cast<float>(image.width())));
    AimScan scan = AimScanner::evaluate(image); // loads the shared cascades outside the timing
    double bare = 0;
    double facePass = 0;
    double whole = 0;
    for (auto _ : state) {
        bare += secondsOf([&] { benchmark::DoNotOptimize(detectFaces(image, cascade, cv::Size())); });
        facePass += secondsOf(
            [&] { benchmark::DoNotOptimize(detectFaces(image, cascade, cv::Size(minFace, minFace))); });
        const double seconds = secondsOf([&] { scan = AimScanner::evaluate(image); });
        benchmark::DoNotOptimize(scan);
        whole += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio"] = whole / bare;
    state.counters["ratio_to_face_pass"] = whole / facePass;
    state.counters["bare_ms"] = bare / n * 1e3;
    state.counters["face_pass_ms"] = facePass / n * 1e3;
    state.counters["valid"] = scan.verdict.valid ? 1 : 0;
}
BENCHMARK(BM_AimScannerEvaluate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

SOMVALE_BENCHMARK_MAIN(QGuiApplication)
