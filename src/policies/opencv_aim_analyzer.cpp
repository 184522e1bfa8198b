#include "opencv_aim_analyzer.h"

#include "aim_gate.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace somvale {

namespace {

// A loaded cascade. detectMultiScale keeps working buffers inside the classifier, so one call at a
// time: overlapping scans (a quick stop and start) queue here instead of sharing those buffers.
struct Cascade {
    std::mutex mutex;
    cv::CascadeClassifier classifier;
    bool loaded = false;

    explicit Cascade(const QString& path) {
        if (!QFileInfo(path).isFile())
            return;
        try {
            loaded = classifier.load(QFile::encodeName(path).toStdString()) && !classifier.empty();
        } catch (const cv::Exception&) {
            loaded = false;
        }
    }

    std::vector<cv::Rect> detect(const cv::Mat& gray, cv::Size minSize) {
        std::vector<cv::Rect> boxes;
        if (!loaded)
            return boxes;
        const std::lock_guard lock(mutex);
        classifier.detectMultiScale(gray, boxes, 1.1, 3, 0, minSize);
        return boxes;
    }

    cv::Size windowSize() {
        const std::lock_guard lock(mutex);
        return classifier.getOriginalWindowSize();
    }
};

// An 8-bit grey copy of the image, or an empty matrix for an image that cannot be read.
cv::Mat toGray(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    cv::Mat gray;
    if (image.format() == QImage::Format_Grayscale8) {
        cv::Mat(image.height(), image.width(), CV_8UC1, const_cast<uchar*>(image.constBits()),
                static_cast<std::size_t>(image.bytesPerLine()))
            .copyTo(gray);
        return gray;
    }
    // RGBA8888 keeps the byte order R, G, B, A on every machine; the 32-bit formats a JPEG decodes to
    // are read in place where their memory order is B, G, R, A.
    const bool bgraInMemory =
        Q_BYTE_ORDER == Q_LITTLE_ENDIAN &&
        (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
         image.format() == QImage::Format_ARGB32_Premultiplied);
    const QImage source = bgraInMemory ? image : image.convertToFormat(QImage::Format_RGBA8888);
    if (source.isNull())
        return {};
    const cv::Mat colour(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                         static_cast<std::size_t>(source.bytesPerLine()));
    cv::cvtColor(colour, gray, bgraInMemory ? cv::COLOR_BGRA2GRAY : cv::COLOR_RGBA2GRAY);
    return gray;
}

QList<QRectF> normalised(const std::vector<cv::Rect>& boxes, cv::Size within) {
    QList<QRectF> result;
    result.reserve(static_cast<qsizetype>(boxes.size()));
    const double w = within.width;
    const double h = within.height;
    for (const cv::Rect& box : boxes)
        result.append(QRectF(box.x / w, box.y / h, box.width / w, box.height / h));
    return result;
}

} // namespace

struct OpenCvAimAnalyzer::Detectors {
    Cascade face;
    Cascade person;

    explicit Detectors(const QDir& dir)
        : face(dir.filePath(QLatin1String(faceCascadeFile)))
        , person(dir.filePath(QLatin1String(personCascadeFile))) {}
};

OpenCvAimAnalyzer::OpenCvAimAnalyzer(const QString& cascadeDirectory)
    : m_detectors(std::make_unique<Detectors>(QDir(cascadeDirectory))) {}

OpenCvAimAnalyzer::~OpenCvAimAnalyzer() = default;

QString OpenCvAimAnalyzer::installedCascadeDirectory() {
    return QStringLiteral(SOMVALE_HAAR_CASCADE_DIR);
}

std::shared_ptr<const OpenCvAimAnalyzer> OpenCvAimAnalyzer::shared() {
    static const std::shared_ptr<const OpenCvAimAnalyzer> analyzer =
        std::make_shared<const OpenCvAimAnalyzer>(installedCascadeDirectory());
    return analyzer;
}

bool OpenCvAimAnalyzer::hasFaceDetector() const {
    return m_detectors->face.loaded;
}

bool OpenCvAimAnalyzer::hasPersonDetector() const {
    return m_detectors->person.loaded;
}

AimDetections OpenCvAimAnalyzer::analyze(const QImage& image) const {
    AimDetections detections;
    try {
        const cv::Mat gray = toGray(image);
        if (gray.empty())
            return detections;
        const cv::Size size = gray.size();

        // Only a face at least this wide can pass the check, so smaller windows are not searched.
        const int minFace =
            std::max(1, static_cast<int>(std::floor(AimGate::minFaceWidthFraction * size.width)));
        detections.faces = normalised(m_detectors->face.detect(gray, cv::Size(minFace, minFace)), size);

        if (m_detectors->person.loaded) {
            // Likewise only a person box covering the minimum area counts: shrink the image until
            // the cascade's smallest window covers that area, which makes the search cheap.
            const cv::Size window = m_detectors->person.windowSize();
            const double scale = std::min(1.0, std::sqrt(static_cast<double>(window.area()) /
                                                         (AimGate::minPersonAreaFraction * size.area())));
            cv::Mat small = gray;
            if (scale < 1.0) {
                const cv::Size target(
                    std::max(window.width, static_cast<int>(std::lround(size.width * scale))),
                    std::max(window.height, static_cast<int>(std::lround(size.height * scale))));
                cv::resize(gray, small, target, 0, 0, cv::INTER_AREA);
            }
            detections.persons = normalised(m_detectors->person.detect(small, cv::Size()), small.size());
        }
    } catch (const std::exception&) {
        // A failed analysis counts as finding nothing; the statistics still decide.
        return AimDetections();
    }
    return detections;
}

} // namespace somvale
