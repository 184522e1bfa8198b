/*
 * Exercises the camera capture service against a fake camera backend in virtual time: starting,
 * still pictures, the torch, stopping, hangs and teardown. A test starts the service at one of two
 * cameras and then plays the hardware's part itself, handing frames to the session, advancing the
 * scheduler or making a call fail or hang. Operations end asynchronously, so a test either runs
 * one to its end with finish() or keeps it in an Outcome to look at its error, its value and the
 * thread it resumed on. A still is delivered when the session runs, the request was admitted
 * before the frame, and 250 ms have passed since the start. That is why many tests advance 300 ms
 * before they ask for one.
 */
#include "devices/frame_capture.h"

#include "support/fake_camera.h"
#include "support/fake_camera_outcome.h"
#include "support/fake_scheduler.h"
#include "support/test_registry.h"

#include <QImage>
#include <QTest>
#include <QVideoSink>

#include <QSemaphore>

#include <atomic>
#include <mutex>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

// QTest keeps the cells of a data table through Qt's meta-type system, so the types used as
// columns below are declared to it here.
Q_DECLARE_METATYPE(std::optional<SessionPreset>)
Q_DECLARE_METATYPE(std::optional<CaptureError::Kind>)
Q_DECLARE_METATYPE(CameraFrame)
Q_DECLARE_METATYPE(CameraPosition)

namespace {

// A camera service over a fake session with a back and a front camera, in virtual time.
struct Rig {
    // The session is fetched last, once the service exists, and before any start, so a test can
    // set the session's behaviour first. After a hang this pointer still means the abandoned
    // session; backend.lastSession() then gives the new one.
    Rig()
    {
        back = backend.addCamera(CameraPosition::back);
        front = backend.addCamera(CameraPosition::front);
        capture = std::make_unique<FrameCapture>(backend, scheduler);
        session = backend.lastSession();
    }
    ~Rig()
    {
        // Reset by hand instead of leaving it to member destruction, so that the events posted by
        // the service's end are drained while the fakes still exist.
        capture.reset();
        FakeScheduler::drainEvents();
    }

    // Starts a still request and returns once it has been admitted (or refused).
    std::unique_ptr<Outcome<QByteArray>> request()
    {
        auto outcome = std::make_unique<Outcome<QByteArray>>(capture->takeJPEG());
        // Without this wait a frame delivered right after could arrive before the request is
        // registered, and a frame that nobody waits for is dropped unconverted.
        finish(capture->drain());
        return outcome;
    }

    // The service is built on the scheduler and the backend. Members are destroyed from last to
    // first, so both are declared ahead of it and outlive it.
    FakeScheduler scheduler;
    FakeCameraBackend backend;
    std::shared_ptr<FakeCameraDevice> back;
    std::shared_ptr<FakeCameraDevice> front;
    std::unique_ptr<FrameCapture> capture;
    std::shared_ptr<FakeCameraSession> session;
};

// Red in the left half and blue in the right, and wider than high: a decoded still shows by its
// size whether it was turned, and by where the red lies in which direction.
const QImage picture = twoColourImage(QSize(64, 32), Qt::red, Qt::blue);

// A good frame that counts its renderings.
CameraFrame countedFrame(std::shared_ptr<std::atomic<int>> renders)
{
    // The image is made by the callback and not in advance, so a count of 0 proves that the
    // service did not convert the frame. The callback shares ownership of the counter, which
    // therefore lives as long as the frame does.
    return CameraFrame{true, picture.size(), [renders] {
                           ++*renders;
                           return picture;
                       }};
}

// JPEG is lossy, so pure red (255, 0, 0) may come back slightly changed; the limits leave room for
// that and still reject pure blue, whose red part is 0.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

} // namespace

// QTest runs a slot once for each row filled in by the slot of the same name ending in _data. The
// Rig is local to the test body, so no row sees the state another one left.
class TestFrameCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startConfiguresTheSession()
    {
        Rig rig;
        const TorchReport report = finish(rig.capture->start(CameraPosition::back, true, 0.02f));
        QVERIFY(report.isOn);
        // The level is given as a fraction and reported in percent: 0.02 becomes 2%.
        QCOMPARE(report.status, QStringLiteral("手电筒 2%"));

        FakeCameraSession& session = *rig.session;
        QVERIFY(session.isRunning());
        QCOMPARE(session.openConfigurations, 0);
        QCOMPARE(session.preset, std::optional(SessionPreset::hd1280x720));
        QCOMPARE(session.inputs.size(), std::size_t(1));
        QCOMPARE(session.inputs.front(), std::shared_ptr<CameraDevice>(rig.back));
        QVERIFY(session.hasOutput(CameraOutputKind::video));
        QVERIFY(session.discardsLateFrames);
        QCOMPARE(session.pixelFormat, std::optional<std::uint32_t>(pixelFormatBGRA));
        QCOMPARE(session.video.rotation, 90);
        QCOMPARE(session.preview.rotation, 90);
        QVERIFY(session.hasFrameHandler());
        QCOMPARE(session.previewSink(), rig.capture->previewSink());
        QCOMPARE(rig.back->enabledAdjustments.size(), std::size_t(3));
        // Compares the two counts with each other instead of with a fixed number: how often the
        // camera is locked is left open, but no lock may remain held.
        QCOMPARE(rig.back->lockCount, rig.back->unlockCount);
    }

    // The order of preference is 1280x720, then 640x480, then high. A preset is kept when the
    // session accepts it and the video output can be added under it; outputNeeds names the one
    // preset under which the fake's output is accepted.
    void presetFallsBack_data()
    {
        QTest::addColumn<QList<int>>("accepted");
        QTest::addColumn<std::optional<SessionPreset>>("outputNeeds");
        QTest::addColumn<std::optional<SessionPreset>>("expected");
        const auto hd = int(SessionPreset::hd1280x720);
        const auto vga = int(SessionPreset::vga640x480);
        const auto high = int(SessionPreset::high);
        QTest::newRow("all: 1280x720") << QList<int>{hd, vga, high} << std::optional<SessionPreset>()
                                       << std::optional(SessionPreset::hd1280x720);
        QTest::newRow("no 1280x720: 640x480") << QList<int>{vga, high} << std::optional<SessionPreset>()
                                              << std::optional(SessionPreset::vga640x480);
        QTest::newRow("only high") << QList<int>{high} << std::optional<SessionPreset>()
                                   << std::optional(SessionPreset::high);
        // With no preset accepted the expected value is an empty optional: the service sets none,
        // and the start goes on with what the session has.
        QTest::newRow("none: left as it was")
            << QList<int>{} << std::optional<SessionPreset>() << std::optional<SessionPreset>();
        // The session accepts 1280x720 here, yet the output does not, so the search has to go on
        // past a preset that was already accepted.
        QTest::newRow("output wants 640x480")
            << QList<int>{hd, vga, high} << std::optional(SessionPreset::vga640x480)
            << std::optional(SessionPreset::vga640x480);
        QTest::newRow("output wants high") << QList<int>{hd, vga, high} << std::optional(SessionPreset::high)
                                           << std::optional(SessionPreset::high);
    }
    void presetFallsBack()
    {
        QFETCH(QList<int>, accepted);
        QFETCH(std::optional<SessionPreset>, outputNeeds);
        QFETCH(std::optional<SessionPreset>, expected);
        Rig rig;
        // Emptied first so that the row's list is the whole of what the session accepts. Both
        // settings must be in place before the start, which is when the preset is chosen.
        rig.session->acceptedPresets.clear();
        for (const int preset : accepted)
            rig.session->acceptedPresets.insert(SessionPreset(preset));
        rig.session->videoOutputNeedsPreset = outputNeeds;
        finish(rig.capture->start(CameraPosition::back, false, 0.02f));
        QCOMPARE(rig.session->preset, expected);
    }

    // Each fault stops the start at a later step: finding the camera, making its input, adding the
    // input, adding the output, running the session. Of these rows, just the input that cannot be
    // made carries a message of its own.
    void startFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<std::optional<CaptureError::Kind>>("expected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("inputKept"); // the new camera's input stays after a late failure
        QTest::newRow("no camera") << "noCamera" << std::optional(CaptureError::Kind::noCamera) << QString()
                                   << false;
        QTest::newRow("input cannot be made") << "inputError" << std::optional(CaptureError::Kind::failed)
                                              << QStringLiteral("Device busy") << false;
        QTest::newRow("input refused")
            << "inputRefused" << std::optional(CaptureError::Kind::noCamera) << QString() << false;
        QTest::newRow("output refused at every preset")
            << "outputRefused" << std::optional(CaptureError::Kind::noCamera) << QString() << true;
        QTest::newRow("session does not run")
            << "noStart" << std::optional(CaptureError::Kind::notRunning) << QString() << true;
    }
    void startFailures()
    {
        QFETCH(QString, fault);
        QFETCH(std::optional<CaptureError::Kind>, expected);
        QFETCH(QString, message);
        QFETCH(bool, inputKept);
        Rig rig;
        // A running session at the front camera first: every failure below also has to undo it.
        finish(rig.capture->start(CameraPosition::front, false, 0));
        // Collected from after the first start on. The list is compared as a whole at the end, so
        // the failing start must not have told any note itself.
        QStringList notes;
        rig.capture->setSessionHandler([&notes](const QString& note) { notes << note; });

        if (fault == u"noCamera")
            rig.backend.removeCameras();
        else if (fault == u"inputError")
            rig.back->inputError = message;
        else if (fault == u"inputRefused")
            rig.session->acceptsInput = false;
        else if (fault == u"outputRefused") {
            // The first start already added a video output. It is taken away so that the next
            // start has to add one and meets the refusal.
            rig.session->outputs.clear();
            rig.session->acceptsVideoOutput = false;
        } else if (fault == u"noStart")
            rig.session->failsToStart = true;

        Outcome<TorchReport> start(rig.capture->start(CameraPosition::back, true, 0.5f));
        QVERIFY(start.wait());
        QCOMPARE(start.error(), expected);
        QCOMPARE(start.captureError()->message(), message);
        QVERIFY(!rig.session->isRunning());
        // With a refused input the front camera's input is already out and the back camera's never
        // gets in, which leaves 0. With a refused output the back camera's input is in before the
        // failure, which leaves 1.
        QCOMPARE(rig.session->inputs.size(), std::size_t(inputKept ? 1 : 0)); // the front camera's is gone
        QCOMPARE(rig.session->openConfigurations, 0); // every configuration was committed
        QVERIFY(!rig.session->hasFrameHandler());
        // Notes are not left suppressed.
        rig.session->report({CameraSessionEvent::Kind::interruptionEnded, {}, {}});
        QCOMPARE(notes, QStringList{QStringLiteral("resumed")});
        // A still request after it fails at once.
        auto still = rig.request();
        QVERIFY(still->wait());
        QCOMPARE(still->error(), std::optional(CaptureError::Kind::notRunning));
    }

    // The fake's start returns here without the session running, and comeUp() plays the camera
    // that gets ready afterwards. The service has to stop the session when it reports notRunning,
    // or the camera would come on later with nobody using it.
    void failedStartLeavesNothingBehind()
    {
        Rig rig;
        rig.session->startsLate = true;
        Outcome<TorchReport> failed(rig.capture->start(CameraPosition::back, true, 0.5f));
        QVERIFY(failed.wait());
        QCOMPARE(failed.error(), std::optional(CaptureError::Kind::notRunning));
        QVERIFY(!rig.session->hasFrameHandler());
        // The camera that was still coming up was stopped: it does not run on behind the service.
        rig.session->comeUp();
        QVERIFY(!rig.session->isRunning());

        // The position is forgotten: the next start at the same camera configures afresh and delivers.
        rig.session->startsLate = false;
        const TorchReport report = finish(rig.capture->start(CameraPosition::back, true, 0.5f));
        QVERIFY(report.isOn);
        // A start at the camera already in use changes the torch and does not start the session
        // again, so a count of 2 shows that the failed start's position was dropped.
        QCOMPARE(rig.session->startCount, 2);
        rig.scheduler.advance(300ms);
        auto still = rig.request();
        QVERIFY(rig.session->deliver(frameOf(picture)));
        QVERIFY(still->wait());
        QVERIFY(still->succeeded());
    }

    void stillIsDeliveredAfterWarmUp()
    {
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, false, 0));
        auto still = rig.request();
        QVERIFY(rig.session->deliver(frameOf(picture)));
        // The start was at 0 ms. Frames at 0 and 249 ms fall into the warm-up and are dropped; the
        // one at 250 ms is the first that counts, so the limit itself is already outside the
        // warm-up.
        rig.scheduler.advance(249ms);
        QVERIFY(rig.session->deliver(frameOf(picture)));
        QTest::qWait(20);
        QVERIFY(!still->isDone()); // both frames came during the warm-up

        rig.scheduler.advance(1ms);
        QVERIFY(rig.session->deliver(frameOf(picture)));
        QVERIFY(still->wait());
        QVERIFY(still->succeeded());
        QCOMPARE(still->resumedOn(), QThread::currentThread());
        const QByteArray& jpeg = still->value();
        // A JPEG file begins with the bytes FF D8.
        QVERIFY(jpeg.startsWith("\xFF\xD8"));
        const QImage decoded = QImage::fromData(jpeg, "JPEG");
        QCOMPARE(decoded.size(), picture.size());
        // Both points lie well away from the colour edge at x = 32, where compression mixes red
        // and blue.
        QVERIFY(isRed(decoded.pixel(4, 16)));
        QVERIFY(!isRed(decoded.pixel(60, 16)));
    }

    // There is room for one waiting still. A second request takes the place of the first, which
    // ends as stopped at once, without a frame; the next frame then goes to the second.
    void newestRequestWins()
    {
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, false, 0));
        rig.scheduler.advance(300ms);
        auto first = rig.request();
        auto second = rig.request();
        QVERIFY(first->wait());
        QCOMPARE(first->error(), std::optional(CaptureError::Kind::stopped));
        QVERIFY(!second->isDone());
        QVERIFY(rig.session->deliver(frameOf(picture)));
        QVERIFY(second->wait());
        QVERIFY(second->succeeded());
    }

    void requestTimesOut()
    {
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, false, 0));
        auto renders = std::make_shared<std::atomic<int>>(0);
        rig.session->deliver(countedFrame(renders)); // nobody waits: no conversion
        QCOMPARE(renders->load(), 0);

        auto still = rig.request();
        // A request may wait 8 s: at 7999 ms it is still open and at 8000 ms it ends. The short
        // real wait gives an early end the chance to reach this thread before the check.
        rig.scheduler.advance(7999ms);
        QTest::qWait(20);
        QVERIFY(!still->isDone());
        rig.scheduler.advance(1ms);
        QVERIFY(still->wait());
        QCOMPARE(still->error(), std::optional(CaptureError::Kind::timeout));
        // Its waiter is gone: a frame just after is not converted.
        rig.session->deliver(countedFrame(renders));
        QCOMPARE(renders->load(), 0);
    }

    // In virtual time the first request is made at 300 ms, so its time-out falls at 8300 ms. The
    // second is made at 5300 ms and has until 13300 ms. At 8300 ms the second one is waiting, and
    // the first one's timer must not end it.
    void deliveredRequestIgnoresItsTimer()
    {
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, false, 0));
        rig.scheduler.advance(300ms);
        auto first = rig.request();
        rig.session->deliver(frameOf(picture));
        QVERIFY(first->wait());
        QVERIFY(first->succeeded());

        rig.scheduler.advance(5s);
        auto second = rig.request();
        rig.scheduler.advance(3s); // the first request's timer fires now
        QTest::qWait(20);
        QVERIFY(!second->isDone());
        rig.session->deliver(frameOf(picture));
        QVERIFY(second->wait());
        QVERIFY(second->succeeded());
    }

    // The last row stops the session without a call to the service's stop(), so the service must
    // not rely on its own last start to decide whether the camera runs.
    void requestWhileNotRunningFailsAtOnce_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("never started") << "never";
        QTest::newRow("stopped") << "stopped";
        QTest::newRow("stopped by the system") << "system";
    }
    void requestWhileNotRunningFailsAtOnce()
    {
        QFETCH(QString, situation);
        Rig rig;
        if (situation != u"never") {
            finish(rig.capture->start(CameraPosition::back, false, 0));
            if (situation == u"stopped")
                finish(rig.capture->stop());
            else
                rig.session->stopBySystem();
        }
        auto still = rig.request();
        QVERIFY(still->wait());
        QCOMPARE(still->error(), std::optional(CaptureError::Kind::notRunning));
        QCOMPARE(rig.scheduler.pendingCount(), std::size_t(0)); // its time-out is gone with it
    }

    void stopWhileWaiting()
    {
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, true, 0.3f));
        // Checked before the stop, so that a dark torch afterwards is the stop's doing and not
        // that of a torch that was never lit.
        QVERIFY(rig.back->torchLit);
        auto still = rig.request();
        finish(rig.capture->stop());
        QVERIFY(still->wait());
        QCOMPARE(still->error(), std::optional(CaptureError::Kind::stopped));
        QVERIFY(!rig.back->torchLit);
        QVERIFY(!rig.session->isRunning());
        QVERIFY(!rig.session->hasFrameHandler());
        QCOMPARE(rig.session->inputs.size(), std::size_t(1)); // the configuration is kept

        // The position is forgotten: the same start configures afresh.
        finish(rig.capture->start(CameraPosition::back, false, 0));
        QCOMPARE(rig.session->startCount, 2);
    }

    // A stop with nothing started leaves the hardware alone: the session gets no stop call and the
    // camera is not locked to put out its torch.
    void stopBeforeAnyStart()
    {
        Rig rig;
        finish(rig.capture->stop());
        QCOMPARE(rig.session->stopCount, 0);
        QCOMPARE(rig.back->lockCount, 0);
    }

    void startWhileWaiting_data()
    {
        QTest::addColumn<CameraPosition>("second");
        QTest::newRow("same camera: only the torch") << CameraPosition::back;
        QTest::newRow("other camera: reconfigured") << CameraPosition::front;
    }
    // A start at the same camera leaves the session, its warm-up and the waiting request as they
    // are. A start at the other camera begins a new run, so the old request ends as stopped.
    void startWhileWaiting()
    {
        QFETCH(CameraPosition, second);
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, false, 0));
        rig.scheduler.advance(300ms);
        auto still = rig.request();
        const TorchReport report = finish(rig.capture->start(second, true, 0.5f));
        if (second == CameraPosition::back) {
            QCOMPARE(rig.session->startCount, 1);
            QVERIFY(report.isOn);
            QTest::qWait(20);
            QVERIFY(!still->isDone());
            // Accepted with no further time passed, which shows that the warm-up was not begun
            // again.
            rig.session->deliver(frameOf(picture));
            QVERIFY(still->wait());
            QVERIFY(still->succeeded());
        } else {
            QCOMPARE(rig.session->startCount, 2);
            QVERIFY(still->wait());
            QCOMPARE(still->error(), std::optional(CaptureError::Kind::stopped));
            // The new session warms up afresh.
            auto next = rig.request();
            rig.session->deliver(frameOf(picture));
            QTest::qWait(20);
            QVERIFY(!next->isDone());
            // The second start was at 300 ms, so its warm-up lasts until 550 ms: the frame at 300
            // ms is dropped and the one delivered now is used.
            rig.scheduler.advance(250ms);
            rig.session->deliver(frameOf(picture));
            QVERIFY(next->wait());
            QVERIFY(next->succeeded());
        }
    }

    void stillTimesOutWhileTheCaptureQueueHangs()
    {
        Rig rig;
        auto release = std::make_shared<QSemaphore>();
        // Blocks the capture queue inside the start. The callback shares ownership of the
        // semaphore, so it stays valid for as long as the fake may wait on it.
        rig.session->onBeginConfiguration = [release] { release->acquire(); };
        Outcome<TorchReport> start(rig.capture->start(CameraPosition::back, false, 0));
        // Asked for while the start hangs on the capture queue: it never gets there in time.
        Outcome<QByteArray> still(rig.capture->takeJPEG());
        rig.scheduler.advance(7999ms);
        QTest::qWait(20);
        QVERIFY(!still.isDone());
        // The time-out is counted from the call and not from admission on the capture queue, so
        // the caller gets an answer after 8 s although the queue is still blocked.
        rig.scheduler.advance(1ms);
        QVERIFY(still.wait());
        QCOMPARE(still.error(), std::optional(CaptureError::Kind::timeout));

        // The start itself goes on once the camera answers; the late request changes nothing.
        release->release(2); // both configurations of the start
        QVERIFY(start.wait());
        QVERIFY(start.succeeded());
        rig.scheduler.advance(300ms);
        auto next = rig.request();
        QVERIFY(rig.session->deliver(frameOf(picture)));
        QVERIFY(next->wait());
        QVERIFY(next->succeeded());
    }

    // The first column is the operation asked of the service, the second the session call that
    // does not return. Torch and still both hang in isRunning, because they ask the session
    // whether it runs before they do anything else.
    void cameraThatHangsIsGivenUp_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("hangingCall");
        QTest::newRow("start") << "start" << "start";
        QTest::newRow("start's configuration") << "start" << "begin";
        QTest::newRow("stop") << "stop" << "stop";
        QTest::newRow("torch") << "torch" << "isRunning";
        QTest::newRow("still") << "still" << "isRunning";
    }
    void cameraThatHangsIsGivenUp()
    {
        QFETCH(QString, operation);
        QFETCH(QString, hangingCall);
        Rig rig;
        QStringList notes;
        // The handler may be called on another thread than the test's, so the list is guarded
        // while notes can still arrive.
        std::mutex notesMutex;
        rig.capture->setSessionHandler([&](const QString& note) {
            std::lock_guard lock(notesMutex);
            notes << note;
        });
        if (operation != u"start") {
            finish(rig.capture->start(CameraPosition::back, true, 0.5f));
            rig.scheduler.advance(300ms);
        }
        // Keeps hold of the first session, since the service replaces it after the hang and the
        // checks below need both.
        const auto hung = rig.session;
        // For the stop a still is left waiting, to show that it is released even though the
        // session never answers.
        auto waiting = operation == u"stop" ? rig.request() : nullptr;
        hung->stallsOn = {hangingCall};

        if (operation == u"start") {
            Outcome<TorchReport> start(rig.capture->start(CameraPosition::back, true, 0.5f));
            QVERIFY(start.wait());
            QCOMPARE(start.error(), std::optional(CaptureError::Kind::notRunning));
        } else if (operation == u"stop") {
            finish(rig.capture->stop()); // abandoned: the caller goes on
            QVERIFY(waiting->wait());
            QCOMPARE(waiting->error(), std::optional(CaptureError::Kind::stopped));
        } else if (operation == u"torch") {
            // The torch tells a hang in its report, with the light off and an error text, whereas
            // a start or a still ends with the notRunning error.
            const TorchReport report = finish(rig.capture->setTorch(true, 0.5f));
            QVERIFY(!report.isOn);
            QCOMPARE(report.status, QStringLiteral("相机没跑起来"));
            QCOMPARE(report.error, std::optional(QStringLiteral("相机会话没有处于运行")));
        } else {
            auto still = rig.request();
            QVERIFY(still->wait());
            QCOMPARE(still->error(), std::optional(CaptureError::Kind::notRunning));
        }
        QVERIFY(hung->hasStalled());
        {
            std::lock_guard lock(notesMutex);
            // The note names the operation and not the call inside it: a start that hangs while
            // configuring is told as stalled:start too. Exactly one note is expected per hang.
            QCOMPARE(notes, QStringList{QStringLiteral("stalled:") + operation}); // reported
        }
        // The hung session is let go of: nothing of the service reaches it any more.
        QVERIFY(!hung->hasFrameHandler());
        QCOMPARE(hung->previewSink(), nullptr);

        // Until the next start the camera counts as not running.
        auto still = rig.request();
        QVERIFY(still->wait());
        QCOMPARE(still->error(), std::optional(CaptureError::Kind::notRunning));

        // The next start begins from a fresh session and camera, and works.
        const int lookups = rig.backend.lookups();
        const TorchReport report = finish(rig.capture->start(CameraPosition::back, true, 0.5f));
        QVERIFY(report.isOn);
        // The first session and its replacement. The camera is also looked up once more, as the
        // one found before belongs to the abandoned session.
        QCOMPARE(rig.backend.sessionsCreated(), 2);
        const auto fresh = rig.backend.lastSession();
        QVERIFY(fresh != hung);
        QCOMPARE(rig.backend.lookups(), lookups + 1);
        QCOMPARE(fresh->previewSink(), rig.capture->previewSink());
        rig.scheduler.advance(300ms);
        auto next = rig.request();
        QVERIFY(fresh->deliver(frameOf(picture)));
        QVERIFY(next->wait());
        QVERIFY(next->succeeded());
        // Interruptions of the fresh session are noted again.
        fresh->report({CameraSessionEvent::Kind::interruptionEnded, {}, {}});
        // The handler refers to the local list and mutex, which are destroyed before the Rig, so
        // it is removed first. With it gone the list can be read without the lock.
        rig.capture->setSessionHandler({});
        QCOMPARE(notes.last(), QStringLiteral("resumed"));
    }

    void unconvertibleFramesAreDropped_data()
    {
        QTest::addColumn<CameraFrame>("bad");
        QTest::newRow("no image buffer") << frameWithoutImage();
        QTest::newRow("one pixel wide") << frameOf(QImage(1, 40, QImage::Format_RGB32));
        QTest::newRow("empty size") << frameOf(QImage());
        QTest::newRow("rendering fails") << frameFailingToRender(QSize(64, 32));
    }
    // A frame that cannot be turned into a picture must not use up the request: it stays open,
    // without an error, and the next good frame answers it.
    void unconvertibleFramesAreDropped()
    {
        QFETCH(CameraFrame, bad);
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, false, 0));
        rig.scheduler.advance(300ms);
        auto still = rig.request();
        rig.session->deliver(bad);
        QTest::qWait(20);
        QVERIFY(!still->isDone());
        rig.session->deliver(frameOf(picture));
        QVERIFY(still->wait());
        QVERIFY(still->succeeded());
    }

    // Where the session can rotate, buffers arrive upright and the 64x32 picture keeps its shape,
    // with red at the left. Otherwise the service turns the image itself to 32x64. A turn to the
    // right brings the left half to the top, red at (16, 8); a turn to the left brings it to the
    // bottom, red at (16, 56).
    void framesAreTurnedUpright_data()
    {
        QTest::addColumn<bool>("rotates");
        QTest::addColumn<CameraPosition>("position");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("redAt"); // where the frame's left half ends up
        QTest::newRow("upright buffers, back")
            << true << CameraPosition::back << QSize(64, 32) << QPoint(8, 16);
        QTest::newRow("upright buffers, front")
            << true << CameraPosition::front << QSize(64, 32) << QPoint(8, 16);
        QTest::newRow("back turned right") << false << CameraPosition::back << QSize(32, 64) << QPoint(16, 8);
        QTest::newRow("front turned left")
            << false << CameraPosition::front << QSize(32, 64) << QPoint(16, 56);
    }
    void framesAreTurnedUpright()
    {
        QFETCH(bool, rotates);
        QFETCH(CameraPosition, position);
        QFETCH(QSize, size);
        QFETCH(QPoint, redAt);
        Rig rig;
        // Set before the start, which is when the service sets up the connection.
        rig.session->video.rotationSupported = rotates;
        finish(rig.capture->start(position, false, 0));
        if (position == CameraPosition::front) {
            // Automatic mirroring has to be off as well, or the front camera's stills could still
            // come out mirrored.
            QVERIFY(!rig.session->video.mirrored);
            QVERIFY(!rig.session->video.automaticMirroring);
        }
        rig.scheduler.advance(300ms);
        auto request = rig.request();
        rig.session->deliver(frameOf(picture));
        QVERIFY(request->wait());
        const QImage decoded = QImage::fromData(request->value(), "JPEG");
        QCOMPARE(decoded.size(), size);
        QVERIFY(isRed(decoded.pixel(redAt)));
        // The point mirrored through the centre falls into the blue half: for 32x64 and red at
        // (16, 8) it is (15, 55).
        const QPoint opposite(size.width() - 1 - redAt.x(), size.height() - 1 - redAt.y());
        QVERIFY(!isRed(decoded.pixel(opposite)));
    }

    void operationsResumeTheCallerOnItsOwnThread()
    {
        Rig rig;
        QThread caller;
        // Lives on the caller thread and does nothing but name it: a call invoked on this object
        // runs there.
        QObject context;
        context.moveToThread(&caller);
        caller.start();
        // Each operation is started by a coroutine on the other thread and must resume it there,
        // through that thread's event queue, never inline.
        const auto onCaller = [&](auto makeTask) {
            using Value = typename decltype(makeTask())::value_type;
            std::unique_ptr<Outcome<Value>> outcome;
            // Starts as true so that the check below fails unless the call really ran and found
            // the operation unfinished.
            bool finishedInline = true;
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    outcome = std::make_unique<Outcome<Value>>(makeTask());
                    // Read while the caller thread is still inside this call, so its event loop
                    // cannot have delivered a result yet. Being done here would mean that the
                    // coroutine was resumed inline.
                    finishedInline = outcome->isDone();
                },
                Qt::BlockingQueuedConnection);
            QVERIFY(!finishedInline);
            QVERIFY(outcome->wait());
            QCOMPARE(outcome->resumedOn(), &caller);
            // The outcome is destroyed on the thread its coroutine belongs to, and the blocking
            // call makes sure of that before the locals it refers to go away.
            QMetaObject::invokeMethod(
                &context, [&] { outcome.reset(); }, Qt::BlockingQueuedConnection);
        };
        onCaller([&] { return rig.capture->start(CameraPosition::back, true, 0.1f); });
        onCaller([&] { return rig.capture->setTorch(false, 0.1f); });
        onCaller([&] { return rig.capture->stop(); });
        onCaller([&] { return rig.capture->takeJPEG(); }); // fails at once: not running
        // A QThread must not be destroyed while it runs, so the loop is told to end and the thread
        // is waited for before the locals go.
        caller.quit();
        caller.wait();
    }

    void teardownReleasesAWaitingRequest()
    {
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, false, 0));
        auto still = rig.request();
        const auto session = rig.session;
        // Ends the service while a still is waiting. Its destructor has to answer the request, or
        // the coroutine would wait for ever, and it has to stop the camera. The Rig's own reset
        // afterwards finds an empty pointer and does nothing.
        rig.capture.reset();
        QVERIFY(still->wait());
        QCOMPARE(still->error(), std::optional(CaptureError::Kind::stopped));
        QVERIFY(!session->isRunning());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code is included at the end, after the definition it needs.
SOMVALE_TEST(TestFrameCapture)
#include "test_frame_capture.moc"
