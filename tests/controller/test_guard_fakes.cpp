/*
 * Exercises the camera, relay, audio and scanner fakes directly, with no guard model in between. A
 * call begun with startTask may still be suspended, so its done, value and error are read after
 * FakeScheduler::drainEvents has delivered the queued resumptions; runTask serves where the
 * outcome is read at once. A queue set to hold keeps its calls waiting until a release, and even
 * then the caller sees the result only after another drain.
 */
#include "controller_task.h"
#include "support/fake_cloud_classifiers.h"
#include "support/fake_guard_devices.h"
#include "support/fake_scheduler.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

// The controller's fakes keep the services' promises: FIFO order, resumption through the event queue,
// held completions, and an end for waiting calls when the fake goes away.
class TestGuardFakes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void callsNeverResumeInline() {
        FakeCameraService camera;
        auto started = startTask(camera.start(CameraPosition::back, true, 0.02f));
        // Must be checked before the drain: a fake that completed inline would already be done
        // here.
        QVERIFY(!started->done);
        FakeScheduler::drainEvents();
        QVERIFY(started->done);
        QVERIFY(started->value.has_value());
        QVERIFY(camera.running);
        QCOMPARE(camera.calls, QStringList{QStringLiteral("start(back, on, 0.02)")});
    }

    void heldCallsCompleteInOrder() {
        FakeCameraService camera;
        camera.captureQueue.setHolding(true);
        auto started = startTask(camera.start(CameraPosition::front, false, 0.5f));
        auto stopped = startTask(camera.stop());
        FakeScheduler::drainEvents();
        QCOMPARE(camera.captureQueue.waitingNames(),
                 (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
        QVERIFY(!started->done && !stopped->done);

        // One release completes one call, the oldest: start finishes and the camera runs while
        // stop still waits for the second release.
        camera.captureQueue.release();
        FakeScheduler::drainEvents();
        QVERIFY(started->done);
        QVERIFY(!stopped->done);
        QVERIFY(camera.running);

        camera.captureQueue.release();
        FakeScheduler::drainEvents();
        QVERIFY(stopped->done);
        QVERIFY(!camera.running);
    }

    void scriptedFailuresAreThrown() {
        FakeCameraService camera;
        // The scripted failure is used up by the first start, so the second start succeeds. The
        // failed start leaves the camera off, which is why the still taken in between reports
        // notRunning.
        camera.startResults.pushFailure(CaptureError::noCamera());
        auto first = runTask(camera.start(CameraPosition::back, false, 0.02f));
        QCOMPARE(first.errorAs<CaptureError>()->kind(), CaptureError::Kind::noCamera);
        QVERIFY(!camera.running);
        auto still = runTask(camera.takeJPEG());
        QCOMPARE(still.errorAs<CaptureError>()->kind(), CaptureError::Kind::notRunning);
        auto second = runTask(camera.start(CameraPosition::back, false, 0.02f));
        QVERIFY(second.value.has_value());
    }

    void stopFailsWaitingStills() {
        FakeCameraService camera;
        auto started = runTask(camera.start(CameraPosition::back, false, 0.02f));
        QVERIFY(started.value);
        // Only the video queue is held. Stop waits in the capture queue, so it can finish while
        // the still is pending, and it must end that still with an error and leave no call
        // waiting.
        camera.videoQueue.setHolding(true);
        auto still = startTask(camera.takeJPEG());
        auto stopped = startTask(camera.stop());
        FakeScheduler::drainEvents();
        QVERIFY(stopped->done);
        QVERIFY(still->done);
        QCOMPARE(still->errorAs<CaptureError>()->kind(), CaptureError::Kind::stopped);
        QCOMPARE(camera.videoQueue.waitingCount(), 0);
    }

    void goingAwayEndsWaitingCalls() {
        auto relay = std::make_unique<FakeRelayClassifier>();
        relay->queue.setHolding(true);
        auto answer = startTask(relay->classify(QByteArray("jpeg"), QStringLiteral("device"),
                                                QStringLiteral("1.0"), CancelToken()));
        FakeScheduler::drainEvents();
        QVERIFY(!answer->done);
        // Destroying the fake fails the held call with a transport error, but the task handle
        // outlives the relay and is resumed only by the next drain.
        relay.reset();
        QVERIFY(!answer->done); // still through the event queue
        FakeScheduler::drainEvents();
        QVERIFY(answer->done);
        QCOMPARE(answer->errorAs<RelayError>()->kind(), RelayError::Kind::transport);
    }

    void audioAndScannerRecordTheirCalls() {
        FakeNightAudio audio;
        audio.startedState = SnoreListenState::denied;
        auto listening = runTask(audio.startSnore());
        QVERIFY(listening.done);
        QCOMPARE(audio.snapshot().state, SnoreListenState::denied);
        audio.sirenPlays = false;
        QString reason;
        // The callback captures a local by reference and the reason is compared without a drain,
        // so the fake has to report the failure before this call returns.
        audio.playAlarmOnMain([&reason](const QString& why) { reason = why; });
        QCOMPARE(reason, u"no sound output"_qs);
        audio.stopAlarm();
        QCOMPARE(audio.calls, (QStringList{QStringLiteral("startSnore"), QStringLiteral("playAlarmOnMain"),
                                           QStringLiteral("stopAlarm")}));

        FakeAimScanner scanner;
        // The verdict comes from this pushed scan; the image's size appears in the recorded call
        // as 4x3.
        scanner.scans.push(AimScan{AimVerdict{false, AimReason::blur}, {}});
        auto scan = runTask(scanner.scan(QImage(4, 3, QImage::Format_RGB32)));
        QCOMPARE(scan.value->verdict.reason, AimReason::blur);
        QCOMPARE(scanner.calls, QStringList{QStringLiteral("scan(4x3)")});
    }
};

SOMVALE_TEST(TestGuardFakes)
#include "test_guard_fakes.moc"
