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

// Each level of a cascade's image pyramid is this much smaller than the one before.
constexpr double pyramidStep = 1.1;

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
        classifier.detectMultiScale(gray, boxes, pyramidStep, 3, 0, minSize);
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

cv::Size toCv(QSize size) {
    return {size.width(), size.height()};
}

// Where the face search runs. Only a face at least 0.12 of the width can pass the check, so the
// cascade's pyramid is searched from the level whose window holds such a face. Eight levels below
// that one (a factor over 2: from there on the cascade steps its window one pixel at a time) are
// enough to start from: the still is shrunk by the levels beneath them, as the cascade's own pyramid
// would (linear interpolation), and the search there visits about the same windows. The searched
// image is also kept within a fixed area, since the cascade keeps its working buffers for the life
// of the process and only grows them; only a still several times taller than wide reaches that
// limit, and then it finds only faces wider than 0.12 of its width.
struct FaceSearch {
    cv::Size size;      // the image searched
    cv::Size minWindow; // the smallest window searched in it
};

FaceSearch faceSearch(cv::Size image, cv::Size window) {
    constexpr int keptLevels = 8;
    constexpr double maxPixels = 640.0 * 480.0;
    if (window.width <= 0 || window.height <= 0)
        return {image, cv::Size()};
    const int minFace =
        std::max(1, static_cast<int>(std::floor(AimGate::minFaceWidthFraction * image.width)));
    std::vector<double> factors{1.0};
    while (cvRound(window.width * factors.back()) < minFace ||
           cvRound(window.height * factors.back()) < minFace)
        factors.push_back(factors.back() * pyramidStep);
    const int first = static_cast<int>(factors.size()) - 1;
    FaceSearch search{image, cv::Size(minFace, minFace)};
    if (first > keptLevels) {
        const double shrink = factors[static_cast<std::size_t>(first - keptLevels)];
        const double kept = factors[keptLevels];
        search = {cv::Size(cvRound(image.width / shrink), cvRound(image.height / shrink)),
                  cv::Size(cvRound(window.width * kept), cvRound(window.height * kept))};
    }
    const double pixels = static_cast<double>(search.size.width) * search.size.height;
    if (pixels > maxPixels) {
        const double cap = std::sqrt(maxPixels / pixels);
        search = {cv::Size(cvRound(search.size.width * cap), cvRound(search.size.height * cap)),
                  cv::Size(std::max(window.width, cvRound(search.minWindow.width * cap)),
                           std::max(window.height, cvRound(search.minWindow.height * cap)))};
    }
    search.size = cv::Size(std::max(1, search.size.width), std::max(1, search.size.height));
    return search;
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

QSize OpenCvAimAnalyzer::faceSearchSize(QSize image) const {
    if (!m_detectors->face.loaded || image.isEmpty())
        return image;
    const cv::Size size = faceSearch(toCv(image), m_detectors->face.windowSize()).size;
    return QSize(size.width, size.height);
}

AimDetections OpenCvAimAnalyzer::analyze(const QImage& image) const {
    AimDetections detections;
    try {
        const cv::Mat gray = toGray(image);
        if (gray.empty())
            return detections;
        const cv::Size size = gray.size();

        if (m_detectors->face.loaded) {
            const FaceSearch search = faceSearch(size, m_detectors->face.windowSize());
            cv::Mat small = gray;
            if (search.size != size)
                cv::resize(gray, small, search.size, 0, 0, cv::INTER_LINEAR);
            detections.faces = normalised(m_detectors->face.detect(small, search.minWindow), small.size());
        }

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
