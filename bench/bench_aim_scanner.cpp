// The aim check of one still against the bare OpenCV face detection on the same decoded 640 × 480
// JPEG. The goal: a scan costs at most 1.3 times the bare detection ("ratio"). Each iteration runs
// the bare detection (frontal-face cascade, default settings, on the grey image), the face pass with
// the scan's own settings, and the whole scan, one after the other, so that the ratios compare
// timings taken under the same machine load. The reported time per iteration is the scan's.

#include "policies/aim_scanner.h"
#include "policies/opencv_aim_analyzer.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <chrono>
#include <cmath>

using namespace somvale;

namespace {

// A bedside scene with a drawn frontal face, encoded and decoded as the upload JPEG would be.
QImage bedsideStill() {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient wall(0, 0, 0, 480);
    wall.setColorAt(0, QColor(70, 60, 55));
    wall.setColorAt(1, QColor(30, 28, 30));
    p.fillRect(image.rect(), wall);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 150, 170));
    p.drawRect(0, 260, 640, 220);
    p.setBrush(QColor(220, 215, 210));
    p.drawRoundedRect(120, 180, 400, 150, 60, 60);
    p.setBrush(QColor(200, 160, 130));
    p.drawEllipse(250, 150, 140, 180);
    p.setBrush(QColor(40, 30, 30));
    p.drawEllipse(280, 210, 30, 14);
    p.drawEllipse(330, 210, 30, 14);
    p.drawRect(275, 195, 40, 6);
    p.drawRect(325, 195, 40, 6);
    p.setBrush(QColor(150, 100, 90));
    p.drawEllipse(300, 285, 40, 12);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return QImage::fromData(bytes, "JPEG");
}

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
    const QImage image = bedsideStill();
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

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
