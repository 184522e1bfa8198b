#pragma once

#include "aim_analyzer.h"

#include <QSize>
#include <QString>

#include <memory>

namespace somvale {

// Faces from OpenCV's frontal-face Haar cascade, persons from its upper-body cascade (head and
// shoulders, which is what a camera at the pillow sees of a sleeper); no scene classifier. Each
// cascade is loaded once, at construction; a missing or unreadable file means no such detector.
// Safe to use from several threads at once.
class OpenCvAimAnalyzer final : public AimAnalyzer {
public:
    static constexpr const char* faceCascadeFile = "haarcascade_frontalface_default.xml";
    static constexpr const char* personCascadeFile = "haarcascade_upperbody.xml";

    explicit OpenCvAimAnalyzer(const QString& cascadeDirectory);
    ~OpenCvAimAnalyzer() override;

    // Where OpenCV's cascades were found at build time.
    [[nodiscard]] static QString installedCascadeDirectory();
    // One analyzer over the installed cascades, made on first use and shared.
    [[nodiscard]] static std::shared_ptr<const OpenCvAimAnalyzer> shared();

    [[nodiscard]] bool hasFaceDetector() const;
    [[nodiscard]] bool hasPersonDetector() const;

    // The size of the image that the face search of a still of this size runs on: the still shrunk
    // (never enlarged) until the narrowest face that counts fills about twice the cascade's window,
    // and to at most 640 x 480 pixels in area.
    [[nodiscard]] QSize faceSearchSize(QSize image) const;

    [[nodiscard]] AimDetections analyze(const QImage& image) const override;

private:
    struct Detectors;
    std::unique_ptr<Detectors> m_detectors;
};

} // namespace somvale
