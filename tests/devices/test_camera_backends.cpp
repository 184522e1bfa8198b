/*
 * Runs FrameCapture and RearTorch against the Qt camera backend and against the simulated one,
 * which plays the images of a folder. The simulated camera takes its time from a FakeScheduler, so
 * its tests ask for a still first, then advance the clock to bring the next frame, then wait for
 * the outcome. Pictures of a single colour let a decoded still tell which file, or which version
 * of a file, was served. The Qt backend is tested for how it degrades without devices and how it
 * converts frames.
 */
#include "devices/frame_capture.h"
#include "devices/rear_torch.h"
#include "platform/camera/camera_backend_factory.h"
#include "platform/camera/qt_camera_backend.h"
#include "platform/camera/simulated_camera_backend.h"

#include "support/fake_camera_outcome.h"
#include "support/fake_scheduler.h"
#include "support/test_registry.h"

#include <QCameraDevice>
#include <QFile>
#include <QImage>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

namespace {

// Small JPEGs of one colour each, written under names that sort in this order.
void writeImages(const QString& folder, const QList<QColor>& colours)
{
    // The index is not padded, so names follow the list order for up to ten images; in a plain
    // text sort frame-10 would come before frame-2.
    for (qsizetype i = 0; i < colours.size(); ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colours.at(i));
        // QVERIFY returns only from this helper: a failed save marks the test as failed, but the
        // calling test runs on.
        QVERIFY(image.save(folder + QStringLiteral("/frame-%1.jpg").arg(i), "JPEG", 90));
    }
}

// Reads the centre pixel. Bytes that do not decode give an invalid QColor, whose components read
// 0, so near() rejects it against red, green and blue.
QColor colourOf(const QByteArray& jpeg)
{
    const QImage image = QImage::fromData(jpeg, "JPEG");
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// JPEG is lossy, so colours are compared per channel with a tolerance. Against 255, a decoded 254
// passes and 215 does not, since a difference of 40 is already too large.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

// Starts a still request and returns once it has been admitted (or refused).
struct StillRequest {
    FrameCapture& capture;
    std::unique_ptr<Outcome<QByteArray>> operator()()
    {
        auto outcome = std::make_unique<Outcome<QByteArray>>(capture.takeJPEG());
        // Without this wait the caller could advance the clock before the request is in place, and
        // the frame meant for it would go by unclaimed.
        finish(capture.drain());
        return outcome;
    }
};

} // namespace

class TestCameraBackends : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void machineCamerasDegradeWithoutDevices()
    {
        // The errors below are expected only where Qt finds no video input.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        FakeScheduler scheduler;
        QtCameraBackend backend;
        {
            // The inner scope destroys the capture before RearTorch uses the same backend.
            FrameCapture capture(backend, scheduler);
            for (const CameraPosition position : {CameraPosition::back, CameraPosition::front}) {
                Outcome<TorchReport> start(capture.start(position, true, 0.02f));
                QVERIFY(start.wait(20000));
                QCOMPARE(start.error(), std::optional(CaptureError::Kind::noCamera));
            }
            // After the failed starts a still is refused as notRunning, not as noCamera. The torch
            // request below does not fail at all: it answers with a report whose status says the
            // torch is unavailable.
            Outcome<QByteArray> still(capture.takeJPEG());
            QVERIFY(still.wait(20000));
            QCOMPARE(still.error(), std::optional(CaptureError::Kind::notRunning));
            const TorchReport torch = finish(capture.setTorch(true, 0.5f));
            QCOMPARE(torch.status, QStringLiteral("手电筒不可用"));
            finish(capture.stop());
        }
        RearTorch rear(backend);
        // RearTorch puts the missing camera into the report's error text, and shutdown still
        // answers with its normal closed status although nothing was lit.
        const TorchReport lit = finish(rear.apply(true, 0.02f));
        QVERIFY(!lit.isOn);
        QCOMPARE(lit.error,
                 std::optional(QStringLiteral("没有后置摄像头，无法验手电筒。")));
        QCOMPARE(finish(rear.shutdown()).status, QStringLiteral("已关闭"));
    }

    void qtFramesAreConverted()
    {
        QVideoFrame frame(QVideoFrameFormat(QSize(32, 16), QVideoFrameFormat::Format_BGRA8888));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        for (int y = 0; y < 16; ++y) {
            // Rows are found through bytesPerLine because a mapped frame may pad them beyond 32 *
            // 4 bytes.
            auto* row = reinterpret_cast<quint32*>(frame.bits(0) + y * frame.bytesPerLine(0));
            for (int x = 0; x < 32; ++x)
                row[x] = 0xFF00FF00; // opaque green in B, G, R, A byte order
        }
        // The write mapping has to be released before the conversion can read the pixels.
        frame.unmap();
        const CameraFrame converted = QtCameraBackend::frameFrom(frame);
        QVERIFY(converted.hasImageBuffer);
        QCOMPARE(converted.size, QSize(32, 16));
        const QImage image = converted.render();
        QCOMPARE(image.size(), QSize(32, 16));
        QVERIFY(near(image.pixelColor(5, 5), Qt::green));
        QVERIFY(!QtCameraBackend::frameFrom(QVideoFrame()).hasImageBuffer);
    }

    void simulatedCameraServesTheFolderInTurn()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        writeImages(folder.path(), {Qt::red, Qt::green, Qt::blue});
        // This file must not take a turn: the stills below go from blue straight back to red.
        QFile other(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not an image");
        other.close();

        FakeScheduler scheduler;
        SimulatedCameraBackend backend(folder.path(), scheduler, 200ms);
        auto capture = std::make_unique<FrameCapture>(backend, scheduler);
        QSignalSpy previewFrames(capture->previewSink(), &QVideoSink::videoFrameChanged);

        // No position and no torch: it serves the back camera like a plain webcam.
        const TorchReport report = finish(capture->start(CameraPosition::back, true, 0.02f));
        QCOMPARE(report.status, QStringLiteral("这台机器没有手电筒"));

        StillRequest request{*capture};
        // Frames fall due at 200, 400, 600 and 800 ms. Stopping at 300 leaves the clock midway
        // between two, so each later step of 200 ms holds exactly one frame: green, blue, then red
        // again.
        scheduler.advance(300ms); // red, while nobody waits
        auto first = request();
        scheduler.advance(200ms); // green
        QVERIFY(first->wait());
        QVERIFY(near(colourOf(first->value()), Qt::green));
        for (const QColor expected : {QColor(Qt::blue), QColor(Qt::red)}) {
            auto next = request();
            scheduler.advance(200ms);
            QVERIFY(next->wait());
            QVERIFY(near(colourOf(next->value()), expected));
        }
        // qWaitFor processes events for up to 5 s of real time, so the preview frame need not have
        // reached the sink when the stills are done.
        QVERIFY(QTest::qWaitFor([&] { return !previewFrames.isEmpty(); }, 5000));
        QCOMPARE(previewFrames.last().at(0).value<QVideoFrame>().size(), QSize(64, 48));

        // The front side is served too.
        finish(capture->start(CameraPosition::front, false, 0));
        auto front = request();
        // Two frame intervals, so a frame falls within them wherever the cycle stands after the
        // second start. Only success is checked, not the colour.
        scheduler.advance(400ms);
        QVERIFY(front->wait());
        QVERIFY(front->succeeded());

        finish(capture->stop());
        // The capture is destroyed and events are drained while the backend and the scheduler,
        // both locals of this test, still exist.
        capture.reset();
        FakeScheduler::drainEvents();
    }

    // A still is decoded once per start, however large: a file changed while the camera runs is seen
    // at the next start, and not before.
    void simulatedCameraDecodesAStillOncePerStart_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small still") << QSize(64, 48);
        // At 4 bytes a pixel this decodes to 3200 * 2700 * 4 = 34,560,000 bytes, against 12,288
        // for the small still.
        QTest::newRow("still beyond the decoded-file budget") << QSize(3200, 2700);
    }
    void simulatedCameraDecodesAStillOncePerStart()
    {
        QFETCH(QSize, size);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("still.png"));
        const auto draw = [&](const QColor& colour) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(colour);
            QVERIFY(image.save(path, "PNG"));
        };
        draw(Qt::red);

        FakeScheduler scheduler;
        SimulatedCameraBackend backend(folder.path(), scheduler, 200ms);
        auto capture = std::make_unique<FrameCapture>(backend, scheduler);
        StillRequest request{*capture};
        const auto stillColour = [&] {
            auto still = request();
            scheduler.advance(200ms);
            // A still that never arrives yields an invalid colour, so the near() check fails and
            // value() is not read without a result.
            return still->wait() ? colourOf(still->value()) : QColor();
        };

        finish(capture->start(CameraPosition::back, false, 0));
        scheduler.advance(300ms);
        QVERIFY(near(stillColour(), Qt::red));
        draw(Qt::blue);
        // The folder holds one file, so each frame comes back to it; the old colour must survive
        // several turns, not just the first.
        for (int round = 0; round < 3; ++round)
            QVERIFY(near(stillColour(), Qt::red));

        finish(capture->stop());
        finish(capture->start(CameraPosition::back, false, 0));
        scheduler.advance(300ms);
        QVERIFY(near(stillColour(), Qt::blue));

        finish(capture->stop());
        capture.reset();
        FakeScheduler::drainEvents();
    }

    void simulatedCameraWithoutImagesIsNoCamera_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("empty folder") << true;
        QTest::newRow("missing folder") << false;
    }
    void simulatedCameraWithoutImagesIsNoCamera()
    {
        QFETCH(bool, exists);
        QTemporaryDir folder;
        // A name inside the fresh temporary folder is sure not to exist.
        const QString path = exists ? folder.path() : folder.filePath(QStringLiteral("absent"));
        FakeScheduler scheduler;
        SimulatedCameraBackend backend(path, scheduler);
        FrameCapture capture(backend, scheduler);
        Outcome<TorchReport> start(capture.start(CameraPosition::back, false, 0));
        QVERIFY(start.wait());
        QCOMPARE(start.error(), std::optional(CaptureError::Kind::noCamera));
    }

    void environmentChoosesTheSimulatedCamera()
    {
        QTemporaryDir folder;
        writeImages(folder.path(), {Qt::white});
        FakeScheduler scheduler;
        qputenv(simulatedCameraVariable, folder.path().toLocal8Bit());
        const auto simulated = createCameraBackend(scheduler);
        // Unset before the checks, because a failing QVERIFY returns at once and would leave the
        // variable set for the tests that follow in this process. The second backend below also
        // needs it gone.
        qunsetenv(simulatedCameraVariable);
        QVERIFY(dynamic_cast<SimulatedCameraBackend*>(simulated.get()));
        QVERIFY(simulated->defaultCamera(CameraPosition::front));
        const auto machine = createCameraBackend(scheduler);
        QVERIFY(dynamic_cast<QtCameraBackend*>(machine.get()));
    }
};

SOMVALE_TEST(TestCameraBackends)
#include "test_camera_backends.moc"
