#pragma once

#include "aim_analyzer.h"
#include "aim_scan.h"

#include <QFuture>
#include <QImage>
#include <QString>

#include <memory>

namespace somvale {

// The aim check of one still: image statistics plus the platform's face, person and scene analyses.
// Synchronous and comparatively slow; callers run it off the main thread (evaluateInBackground).
namespace AimScanner {

// A classification counts as a bedside scene from this confidence on.
inline constexpr float classificationConfidence = 0.2f;

// With the platform's analyzer (OpenCvAimAnalyzer::shared()).
[[nodiscard]] AimScan evaluate(const QImage& image);
[[nodiscard]] AimScan evaluate(const QImage& image, const AimAnalyzer& analyzer);

// Runs evaluate on a worker thread. Await it through ResumeOnCaller, so the caller resumes on its own
// thread through its event queue.
[[nodiscard]] QFuture<AimScan> evaluateInBackground(QImage image);
[[nodiscard]] QFuture<AimScan> evaluateInBackground(QImage image,
                                                    std::shared_ptr<const AimAnalyzer> analyzer);

// Whether a scene classifier's identifier names a bedside scene: "pillow", "blanket" or "bedroom"
// anywhere, or a whole word "bed", "person", "face", "human" or "head" (words split at every
// character that is not a letter). No classifier exists on this platform yet.
[[nodiscard]] bool isBedside(const QString& identifier);

} // namespace AimScanner

} // namespace somvale
