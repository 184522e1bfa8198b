#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace somvale {

struct AimClassification {
    QString identifier;
    float confidence = 0.0f; // 0..1
};

// What the platform's image analyses found on one still. Boxes are normalised to the image: a
// width of 1 spans the whole image. A failed or missing analysis leaves its list empty.
struct AimDetections {
    QList<QRectF> faces;
    QList<QRectF> persons;
    QList<AimClassification> classifications;
};

// The seam between the aim check and the platform's detectors and scene classifier.
class AimAnalyzer {
public:
    virtual ~AimAnalyzer() = default;
    // Called on worker threads, possibly by several scans at once; must not throw.
    [[nodiscard]] virtual AimDetections analyze(const QImage& image) const = 0;
};

} // namespace somvale
