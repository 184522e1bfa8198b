/*
 * Destroys the guard model while one of its calls still waits on a fake service, then lets the
 * late answers arrive and checks that they change nothing. The data row chooses which gate or
 * queue is held before the call starts. The steps after that are shared: drain until the call is
 * stuck, count what has been written, drop the model, open the holds, run the clock on and
 * compare.
 */
#include "test_guard_model_rig.h"

#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

// The program may end while the model waits for a service (beyond the night's own waits, tested with
// the model). Once the model is gone, the answers that
// still come resume nothing into it: nothing is written, nothing crashes (run under the sanitizers).
class TestGuardQuitting : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        // The rig goes first and the events it left behind are delivered afterwards, so they
        // cannot spill into the next row.
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void destroyedWhileWaiting_data() {
        QTest::addColumn<QString>("waitingFor");
        QTest::newRow("sample: camera permission prompt") << u"sample prompt"_qs;
        QTest::newRow("sample: aim scan") << u"sample aim"_qs;
        QTest::newRow("sample: cloud call") << u"sample cloud"_qs;
        QTest::newRow("night: alarm post and siren preparation") << u"night siren"_qs;
        QTest::newRow("aim preview: camera start") << u"preview camera"_qs;
        QTest::newRow("microphone prompt during a night") << u"microphone"_qs;
    }
    void destroyedWhileWaiting() {
        QFETCH(QString, waitingFor);
        GuardModel& model = rig->m();
        std::shared_ptr<ControllerTaskOutcome<void>> task;
        if (waitingFor == u"sample prompt"_qs) {
            rig->permissions.set(CaptureMedia::camera, PermissionStatus::notDetermined);
            rig->permissions.cameraGate.hold();
            task = startTask(model.captureSampleAsync());
        } else if (waitingFor == u"sample aim"_qs) {
            rig->aim.queue.setHolding(true);
            task = startTask(model.captureSampleAsync());
        } else if (waitingFor == u"sample cloud"_qs) {
            rig->relay.queue.setHolding(true);
            task = startTask(model.captureSampleAsync());
        } else if (waitingFor == u"night siren"_qs) {
            // The holds go in after 64 seconds of night, so they cannot block the start itself.
            // The next 16 seconds with mask-off answers must raise the alarm, which is confirmed
            // before the model goes.
            rig->startNight();
            rig->advance(64s);
            rig->audio.queue.setHolding(true);
            rig->notifier.postGate.hold();
            rig->relay.answers.setFallback(fakeLabel(FrameVote::maskOff));
            rig->advance(16s);
            QVERIFY(model.alarming());
        } else if (waitingFor == u"preview camera"_qs) {
            rig->camera.captureQueue.setHolding(true);
            task = startTask(model.openAimPreviewAsync());
        } else {
            // The night is started through the rig here, so there is no task to hold and the
            // checks on it below accept null.
            rig->permissions.set(CaptureMedia::microphone, PermissionStatus::notDetermined);
            rig->permissions.microphoneGate.hold();
            rig->startNight();
        }
        rig->drainLong();
        // A call that had already finished would make the row prove nothing.
        QVERIFY(!task || !task->done);
        // Counted before the model goes, so a record written by its destruction would show up as
        // well.
        const int events = rig->events().size();
        const qsizetype frames = rig->sidecars().size();

        // The fakes outlive the model, because they still have to answer it.
        rig->model.reset();
        rig->drainLong();
        const QStringList cameraCalls = rig->camera.calls;
        // Every held answer now comes, and the clock runs on.
        rig->permissions.cameraGate.release();
        rig->permissions.microphoneGate.release();
        rig->notifier.postGate.release();
        rig->camera.captureQueue.setHolding(false);
        rig->camera.videoQueue.setHolding(false);
        rig->aim.queue.setHolding(false);
        rig->relay.queue.setHolding(false);
        rig->audio.queue.setHolding(false);
        rig->drainLong();
        rig->advance(30s);
        rig->drainLong();
        // The coroutine must run to its end without its model, not stay suspended.
        QVERIFY(!task || task->done);
        QCOMPARE(rig->events().size(), events);
        QCOMPARE(rig->sidecars().size(), frames);
        QVERIFY(!rig->audio.calls.contains(u"playAlarmOnMain"_qs));
        QCOMPARE(rig->camera.calls, cameraCalls);
    }
};

SOMVALE_TEST(TestGuardQuitting)
#include "test_guard_quitting.moc"
