/*
 * Tests the aim scan from a still to its verdict and signature. AimScanner::evaluate combines the
 * image statistics with what an AimAnalyzer reports, so fake analyzers with fixed detections test
 * the rules alone, while OpenCvAimAnalyzer is tried on a drawn face. The background variant must
 * analyse on another thread, bring the result or the exception back to the caller, and agree with
 * a direct scan when several overlap. Without usable cascades the statistics have to decide.
 */
#include "policies/aim_scanner.h"
#include "policies/opencv_aim_analyzer.h"

#include "aim_test_images.h"
#include "support/test_registry.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace somvale;
using namespace somvale::test;

namespace {

// Reports the same detections whatever the image, so a test sets the detector side by hand, and
// records which thread ran the analysis.
class FakeAnalyzer final : public AimAnalyzer {
public:
    explicit FakeAnalyzer(AimDetections detections = {})
        : m_detections(std::move(detections)) {}
    AimDetections analyze(const QImage&) const override {
        m_thread = QThread::currentThread();
        return m_detections;
    }
    // Mutable because analyze is const, atomic because a worker writes it while the test thread
    // reads it. The pointer is only compared, not dereferenced, so that thread need not exist any
    // more.
    mutable std::atomic<QThread*> m_thread = nullptr;

private:
    AimDetections m_detections;
};

// Fails each analysis with a known text, by which the test recognises this very error at the far
// end.
class ThrowingAnalyzer final : public AimAnalyzer {
public:
    AimDetections analyze(const QImage&) const override { throw std::runtime_error("out of memory"); }
};

QString cascadeDir() {
    return OpenCvAimAnalyzer::installedCascadeDirectory();
}

} // namespace

class TestAimScanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // On a black still (invalid by its statistics) the analyses alone decide whether it passes.
    void detectionsPassABlackStill_data() {
        QTest::addColumn<QList<QRectF>>("faces");
        QTest::addColumn<QList<QRectF>>("persons");
        QTest::addColumn<QList<AimClassification>>("classes");
        QTest::addColumn<AimVerdict>("verdict");

        const AimVerdict black{false, AimReason::black};
        QTest::newRow("nothing found")
            << QList<QRectF>() << QList<QRectF>() << QList<AimClassification>() << black;
        // The second width is exactly the face limit. Taking the first face, or the average of
        // 0.085, would fail the still.
        QTest::newRow("widest face counts")
            << QList<QRectF>{{0, 0, 0.05, 0.05}, {0.5, 0.5, 0.12, 0.1}} << QList<QRectF>()
            << QList<AimClassification>() << AimVerdict{true, AimReason::face};
        // Only the width is measured; a height of 0.5 does not make up for it.
        QTest::newRow("faces too narrow")
            << QList<QRectF>{{0, 0, 0.11, 0.5}} << QList<QRectF>() << QList<AimClassification>() << black;
        // The areas are 0.5 * 0.05 = 0.025 and 0.2 * 0.2 = 0.04, so the second box reaches the
        // person limit although the first is wider. The face is too narrow to decide before it.
        QTest::newRow("largest person area counts")
            << QList<QRectF>{{0, 0, 0.11, 0.5}} << QList<QRectF>{{0, 0, 0.5, 0.05}, {0, 0, 0.2, 0.2}}
            << QList<AimClassification>() << AimVerdict{true, AimReason::person};
        // 0.9 * 0.04 = 0.036, short of 0.04 although the box is nearly as wide as the still.
        QTest::newRow("person area too small")
            << QList<QRectF>() << QList<QRectF>{{0, 0, 0.9, 0.04}} << QList<AimClassification>() << black;
        QTest::newRow("bedroom below the confidence")
            << QList<QRectF>() << QList<QRectF>()
            << QList<AimClassification>{{QStringLiteral("Bedroom"), 0.19f}} << black;
        // The limit of 0.2 is inclusive, and the capital letter does not prevent the match.
        QTest::newRow("bedroom at the confidence")
            << QList<QRectF>() << QList<QRectF>()
            << QList<AimClassification>{{QStringLiteral("Bedroom"), 0.2f}}
            << AimVerdict{true, AimReason::scene};
        // bed is a bedside word but 0.1 is under the limit; sofa_bed passes at 0.3. A weak match
        // must therefore not end the search through the list.
        QTest::newRow("any confident bedside class")
            << QList<QRectF>() << QList<QRectF>()
            << QList<AimClassification>{{QStringLiteral("sofa"), 0.9f},
                                        {QStringLiteral("bed"), 0.1f},
                                        {QStringLiteral("sofa_bed"), 0.3f}}
            << AimVerdict{true, AimReason::scene};
        QTest::newRow("confident but not bedside")
            << QList<QRectF>() << QList<QRectF>()
            << QList<AimClassification>{{QStringLiteral("kitchen"), 0.9f}} << black;
    }
    void detectionsPassABlackStill() {
        QFETCH(QList<QRectF>, faces);
        QFETCH(QList<QRectF>, persons);
        QFETCH(QList<AimClassification>, classes);
        QFETCH(AimVerdict, verdict);
        const FakeAnalyzer analyzer(AimDetections{faces, persons, classes});
        const AimScan scan = AimScanner::evaluate(filledImage({640, 480}, Qt::black), analyzer);
        QCOMPARE(scan.verdict, verdict);
        // Detections change the verdict but not the signature, which stays that of a black still.
        QCOMPARE(scan.signature, QList<float>(16, 0.0f));
    }

    void statisticsDecideWithoutHits_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<AimVerdict>("verdict");
        QTest::newRow("white") << filledImage({640, 480}, Qt::white) << AimVerdict{false, AimReason::white};
        // Flat, with a level between the black and white limits, so it counts as blur.
        QTest::newRow("grey") << filledImage({640, 480}, Qt::gray) << AimVerdict{false, AimReason::blur};
        // Passes on its texture alone, as the fake analyzer reports no face.
        QTest::newRow("drawn bedside") << bedsideFaceImage() << AimVerdict{true, AimReason::bedside};
        // A null image still gets a verdict, but its signature is empty.
        QTest::newRow("unreadable") << QImage() << AimVerdict{false, AimReason::black};
    }
    void statisticsDecideWithoutHits() {
        QFETCH(QImage, image);
        QFETCH(AimVerdict, verdict);
        const AimScan scan = AimScanner::evaluate(image, FakeAnalyzer());
        QCOMPARE(scan.verdict, verdict);
        QCOMPARE(scan.signature.size(), image.isNull() ? 0 : 16);
    }

    // Some terms count only as a whole word: bed matches in sofa_bed but not in bedding. Others
    // match inside a word, as in pillowcase and electricblanket. Case is ignored. Underscores,
    // digits and punctuation end a word, while letters outside ASCII continue it.
    void isBedside_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("expected");
        QTest::newRow("bed") << QStringLiteral("bed") << true;
        QTest::newRow("sofa_bed") << QStringLiteral("sofa_bed") << true;
        QTest::newRow("bedding") << QStringLiteral("bedding") << false;
        QTest::newRow("pillowcase") << QStringLiteral("pillowcase") << true;
        QTest::newRow("headboard") << QStringLiteral("headboard") << false;
        QTest::newRow("Bedroom") << QStringLiteral("Bedroom") << true;
        QTest::newRow("upper case word") << QStringLiteral("HUMAN") << true;
        QTest::newRow("blanket inside a word") << QStringLiteral("electricblanket") << true;
        QTest::newRow("digits separate") << QStringLiteral("face2") << true;
        QTest::newRow("punctuation separates") << QStringLiteral("person's chair") << true;
        QTest::newRow("non-Latin letters join a word") << QStringLiteral("bed床") << false;
        QTest::newRow("accented letter joins a word") << QStringLiteral("headé") << false;
        // In UTF-16 this letter is a pair of surrogates, neither of which is a letter by itself.
        // Testing single QChars would end the word after bed and report a match.
        QTest::newRow("letter outside the basic plane joins a word")
            << QStringLiteral("bed\U0001D41A") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("only separators") << QStringLiteral("__ 12") << false;
    }
    void isBedside() {
        QFETCH(QString, identifier);
        QFETCH(bool, expected);
        QCOMPARE(AimScanner::isBedside(identifier), expected);
    }

    void backgroundScanResumesTheCaller() {
        auto analyzer = std::make_shared<FakeAnalyzer>(AimDetections{{QRectF(0, 0, 0.3, 0.3)}, {}, {}});
        QThread* resumedOn = nullptr;
        // The inputs are parameters, not captures: a coroutine copies its parameters into its own
        // frame, while captures stay in the lambda object and would dangle if that went first.
        const auto task = [](std::shared_ptr<FakeAnalyzer> analyzer,
                             QThread** resumedOn) -> QCoro::Task<AimScan> {
            const AimScan scan =
                co_await AimScanner::evaluateInBackground(filledImage({640, 480}, Qt::black), analyzer);
            *resumedOn = QThread::currentThread();
            co_return scan;
        };
        // Runs an event loop until the task ends. Plain blocking would keep the continuation from
        // being delivered to this thread.
        const AimScan scan = QCoro::waitFor(task(analyzer, &resumedOn));
        QCOMPARE(scan.verdict, (AimVerdict{true, AimReason::face}));
        QCOMPARE(resumedOn, QThread::currentThread());
        // A null pointer would also differ from the current thread, so this first makes sure that
        // analyze ran at all.
        QVERIFY(analyzer->m_thread.load() != nullptr);
        QVERIFY(analyzer->m_thread.load() != QThread::currentThread());
    }

    void backgroundScanFailureReachesTheCaller() {
        const auto task = []() -> QCoro::Task<QString> {
            try {
                // The expected text comes from analyze, so the analyzer is called even for a null
                // image. The exception has to cross from the worker and be thrown again at
                // co_await with its type kept.
                co_await AimScanner::evaluateInBackground(QImage(), std::make_shared<ThrowingAnalyzer>());
            } catch (const std::runtime_error& error) {
                co_return QString::fromUtf8(error.what());
            }
            // Reached only if nothing was thrown; the empty string then fails the comparison.
            co_return QString();
        };
        QCOMPARE(QCoro::waitFor(task()), QStringLiteral("out of memory"));
    }

    // The formats differ in channel count or byte order, so the analyzer must follow the image's
    // format and not assume one layout.
    void openCvFindsTheDrawnFace_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("decoded JPEG") << QImage::Format_RGB32;
        QTest::newRow("grayscale") << QImage::Format_Grayscale8;
        QTest::newRow("RGBA bytes") << QImage::Format_RGBA8888;
        QTest::newRow("RGB bytes") << QImage::Format_RGB888;
    }
    void openCvFindsTheDrawnFace() {
        QFETCH(QImage::Format, format);
        const OpenCvAimAnalyzer analyzer(cascadeDir());
        // Without a cascade the search would simply find nothing; checking first tells a file that
        // did not load from a face that was missed.
        QVERIFY(analyzer.hasFaceDetector());
        QVERIFY(analyzer.hasPersonDetector());
        const QImage image = bedsideFaceImage().convertToFormat(format);
        const AimDetections detections = analyzer.analyze(image);
        QCOMPARE(detections.faces.size(), 1);
        // The drawn face spans x 250..390 of 640.
        QVERIFY2(detections.faces[0].width() >= 0.12 && detections.faces[0].width() <= 0.35,
                 qPrintable(QString::number(detections.faces[0].width())));
        // The face is centred at 320 of 640, which is 0.5. The margins leave room because a
        // cascade's box does not follow the drawn outline exactly.
        QVERIFY(detections.faces[0].center().x() > 0.4 && detections.faces[0].center().x() < 0.6);
        QVERIFY(detections.classifications.isEmpty());
        QCOMPARE(AimScanner::evaluate(image, analyzer).verdict, (AimVerdict{true, AimReason::face}));
    }

    // The face search runs on a small image whatever the still's shape: shrunk until a face of 0.12
    // of the width fills about 2.1 times the cascade's 24-pixel window (eight pyramid levels), and
    // never larger than 640 x 480 pixels in area.
    void faceSearchIsShrunk_data() {
        QTest::addColumn<QSize>("still");
        QTest::addColumn<QSize>("searched");
        // 640 / 1.1^5 is about 397. At that width a face of 0.12 is about 48 pixels wide, twice
        // the cascade's window.
        QTest::newRow("upload landscape") << QSize(640, 480) << QSize(397, 298);
        QTest::newRow("upload portrait") << QSize(480, 640) << QSize(436, 582);
        QTest::newRow("camera still") << QSize(1920, 1080) << QSize(418, 235);
        // The width rule alone would leave 397 × 12418, almost 5 million pixels. The area limit of
        // 307200 cuts this to 99 × 3100, where a face must fill about 0.24 of the width to be as
        // wide as the 24-pixel window.
        QTest::newRow("tall") << QSize(640, 20000) << QSize(99, 3100);
        QTest::newRow("tall and narrow") << QSize(200, 20000) << QSize(55, 5543);
        // The width alone sets the scale, so the height drops to 13 pixels, too low for a 24-pixel
        // window to fit.
        QTest::newRow("wide") << QSize(20000, 640) << QSize(402, 13);
        // A face of 0.12 is only 18 pixels wide here, under the window, yet the still is searched
        // at its own size.
        QTest::newRow("small is not enlarged") << QSize(150, 100) << QSize(150, 100);
    }
    void faceSearchIsShrunk() {
        QFETCH(QSize, still);
        QFETCH(QSize, searched);
        const OpenCvAimAnalyzer analyzer(cascadeDir());
        QVERIFY(analyzer.hasFaceDetector());
        QCOMPARE(analyzer.faceSearchSize(still), searched);
    }

    // A tall still and then a wide one, through one analyzer: each is searched as it is.
    void tallThenWideStills_data() {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("faces");
        QTest::newRow("tall") << QSize(640, 4800) << 1;
        // The face is 140 / 1000 = 0.14 of the width here, and 140 / 4800, about 0.03, in the next
        // row.
        QTest::newRow("wide, face over 0.12 of the width") << QSize(1000, 480) << 1;
        QTest::newRow("wider, face under 0.12 of the width") << QSize(4800, 480) << 0;
    }
    void tallThenWideStills() {
        QFETCH(QSize, canvas);
        QFETCH(int, faces);
        // Static, so the rows share one analyzer and anything it kept from the tall still would
        // show in the wide ones.
        static const auto analyzer = std::make_shared<const OpenCvAimAnalyzer>(cascadeDir());
        QImage still(canvas, QImage::Format_RGB32);
        still.fill(QColor(30, 28, 30));
        {
            // The inner scope ends the painter before the still is analysed.
            QPainter painter(&still);
            // Centres the scene across the canvas at the top: offset 0, 180 or 2080 for the three
            // widths. The rest keeps the plain fill.
            painter.drawImage((canvas.width() - 640) / 2, 0, bedsideFaceImage());
        }
        const AimDetections detections = analyzer->analyze(still);
        QCOMPARE(detections.faces.size(), faces);
        if (faces > 0) {
            // The drawn face is 140 pixels wide.
            QVERIFY2(qAbs(detections.faces[0].width() * canvas.width() - 140) < 50,
                     qPrintable(QString::number(detections.faces[0].width() * canvas.width())));
            QCOMPARE(AimScanner::evaluate(still, *analyzer).verdict, (AimVerdict{true, AimReason::face}));
        }
    }

    void openCvFindsNothingOnFlatStills() {
        const auto analyzer = OpenCvAimAnalyzer::shared();
        QVERIFY(analyzer->hasFaceDetector());
        for (const QColor colour : {QColor(Qt::black), QColor(Qt::white), QColor(Qt::gray)}) {
            const AimDetections detections = analyzer->analyze(filledImage({640, 480}, colour));
            QVERIFY(detections.faces.isEmpty());
            QVERIFY(detections.persons.isEmpty());
        }
        // A null image must give empty lists, not an OpenCV exception, which would fail the test
        // here.
        const AimDetections none = analyzer->analyze(QImage());
        QVERIFY(none.faces.isEmpty() && none.persons.isEmpty());
        // Called without an analyzer, the scan must come to a verdict as well.
        QCOMPARE(AimScanner::evaluate(filledImage({640, 480}, Qt::white)).verdict,
                 (AimVerdict{false, AimReason::white}));
    }

    // Covers a directory that does not exist and one whose cascade files cannot be parsed. In both
    // cases construction must succeed and the analyzer must stay usable, only without detectors.
    void missingOrBrokenCascadesMeanNoDetector() {
        QTemporaryDir broken;
        QVERIFY(broken.isValid());
        for (const char* name : {OpenCvAimAnalyzer::faceCascadeFile, OpenCvAimAnalyzer::personCascadeFile}) {
            // Each file object is destroyed at the end of its pass, which flushes and closes the
            // file before an analyzer loads it.
            QFile file(broken.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The elements are not closed, so the XML parser has to give up partway.
            file.write("<?xml version=\"1.0\"?><opencv_storage><cascade>broken");
        }
        for (const QString& dir : {broken.filePath(QStringLiteral("missing")), broken.path()}) {
            const OpenCvAimAnalyzer analyzer(dir);
            QVERIFY(!analyzer.hasFaceDetector());
            QVERIFY(!analyzer.hasPersonDetector());
            const QImage image = bedsideFaceImage();
            const AimDetections detections = analyzer.analyze(image);
            QVERIFY(detections.faces.isEmpty() && detections.persons.isEmpty());
            // The statistics still decide.
            QCOMPARE(AimScanner::evaluate(image, analyzer).verdict, (AimVerdict{true, AimReason::bedside}));
        }
    }

    // Overlapping scans share the loaded cascades and still see what a lone scan sees.
    void overlappingScansAgree() {
        const auto analyzer = std::make_shared<const OpenCvAimAnalyzer>(cascadeDir());
        const QImage image = bedsideFaceImage();
        // The reference is taken before any other scan starts, so nothing can disturb it.
        const AimScan alone = AimScanner::evaluate(image, *analyzer);
        QList<QFuture<AimScan>> futures;
        for (int i = 0; i < 6; ++i)
            futures.append(AimScanner::evaluateInBackground(image, analyzer));
        std::vector<std::thread> threads;
        std::atomic<int> mismatches = 0;
        // These plain threads scan alongside the background ones, so the analyzer is used from
        // several threads at once. They hold references to local variables and must end before
        // this function does.
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&] {
                // A failing QCOMPARE would only return from this lambda, so mismatches are counted
                // and checked on the test thread.
                if (!(AimScanner::evaluate(image, *analyzer) == alone))
                    ++mismatches;
            });
        // Join before the first check: a failed QCOMPARE returns at once, and destroying a thread
        // that is still joinable ends the program.
        for (std::thread& thread : threads)
            thread.join();
        // result() waits for its scan to finish, so no separate wait is needed.
        for (QFuture<AimScan>& future : futures)
            QCOMPARE(future.result(), alone);
        QCOMPARE(mismatches.load(), 0);
    }
};

SOMVALE_TEST(TestAimScanner)
#include "test_aim_scanner.moc"
