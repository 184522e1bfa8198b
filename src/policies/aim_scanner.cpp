/*
 * Reduces one still to a verdict and a brightness signature. The image statistics and the
 * analyzer's detections are gathered separately and meet in AimGate::evaluate, while the signature
 * is passed along without influencing the verdict. The background versions run the same evaluation
 * on the global thread pool and deliver its result or exception through a future.
 */
#include "aim_scanner.h"

#include "aim_gate.h"
#include "aim_image_stats.h"
#include "opencv_aim_analyzer.h"

#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <optional>

namespace somvale::AimScanner {

AimScan evaluate(const QImage& image) {
    return evaluate(image, *OpenCvAimAnalyzer::shared());
}

AimScan evaluate(const QImage& image, const AimAnalyzer& analyzer) {
    // One rendering serves both statistics; they read the same 48 × 48 bitmap.
    const std::optional<AimImageStats::Bitmap> bitmap = AimImageStats::render(image);
    // Without a bitmap the statistics are all 0, which the gate judges as black unless a detector
    // hit accepts the still first.
    const AimImageStats::CenterStats stats =
        bitmap ? AimImageStats::center(*bitmap) : AimImageStats::CenterStats();
    QList<float> signature = bitmap ? AimImageStats::signature(*bitmap) : QList<float>();

    const AimDetections detections = analyzer.analyze(image);
    double widestFace = 0;
    for (const QRectF& face : detections.faces)
        widestFace = std::max(widestFace, face.width());
    double largestPerson = 0;
    // Areas are compared, not added up: a box of 0.2 by 0.25 gives 0.05 and reaches the gate's
    // 0.04, but two boxes of 0.03 each do not.
    for (const QRectF& person : detections.persons)
        largestPerson = std::max(largestPerson, person.width() * person.height());
    const bool sceneMatchesBedside =
        std::any_of(detections.classifications.cbegin(), detections.classifications.cend(),
                    [](const AimClassification& c) {
                        return c.confidence >= classificationConfidence && isBedside(c.identifier);
                    });

    const AimVerdict verdict =
        AimGate::evaluate(static_cast<float>(widestFace), static_cast<float>(largestPerson),
                          sceneMatchesBedside, stats.mean, stats.variance, stats.edge);
    return AimScan{verdict, std::move(signature)};
}

QFuture<AimScan> evaluateInBackground(QImage image) {
    return evaluateInBackground(std::move(image), OpenCvAimAnalyzer::shared());
}

QFuture<AimScan> evaluateInBackground(QImage image, std::shared_ptr<const AimAnalyzer> analyzer) {
    // Shared because the pool stores its task as a copyable function, and a QPromise can only be
    // moved. The task also holds the analyzer, keeping it alive until the scan ends.
    auto promise = std::make_shared<QPromise<AimScan>>();
    QFuture<AimScan> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, image = std::move(image), analyzer = std::move(analyzer)] {
        // An escaping exception (memory) reaches the awaiting caller instead of leaving it waiting.
        try {
            promise->addResult(evaluate(image, *analyzer));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Needed after a result and after an exception alike; a promise destroyed unfinished would
        // show as a cancelled future.
        promise->finish();
    });
    return future;
}

// Case does not matter. "Pillowcase" matches as a substring and "bed_frame" through its word
// "bed", but "bedrock" does not match.
bool isBedside(const QString& identifier) {
    const QString lower = identifier.toLower();
    for (const QLatin1String part :
         {QLatin1String("pillow"), QLatin1String("blanket"), QLatin1String("bedroom")}) {
        if (lower.contains(part))
            return true;
    }
    static const QStringList words{QStringLiteral("bed"), QStringLiteral("person"), QStringLiteral("face"),
                                   QStringLiteral("human"), QStringLiteral("head")};
    // Walk by code points so that letters outside the basic plane keep words together.
    QString word;
    // Tests the collected word and empties it, hit or not. Several separators in a row only test
    // an empty word, which is not in the list.
    const auto flush = [&word] {
        const bool hit = words.contains(word);
        word.clear();
        return hit;
    };
    for (const char32_t codePoint : lower.toUcs4()) {
        if (QChar::isLetter(codePoint)) {
            word.append(QString::fromUcs4(&codePoint, 1));
        } else if (flush()) {
            return true;
        }
    }
    // The last word has no separator after it and is tested here.
    return flush();
}

} // namespace somvale::AimScanner
