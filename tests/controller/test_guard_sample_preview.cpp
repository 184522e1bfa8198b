/*
 * Drives the manual sample and the aim preview against the rig's fakes and checks the notes, log
 * lines, events, saved frames and camera calls they leave. Where a test needs a moment in the
 * middle of a call, it holds a fake queue, starts the task, drains until nothing more can move,
 * looks at the model, then lets the queue go and drains again. The same holds let two operations
 * overlap, which shows which of them gives way.
 */
#include "test_guard_model_rig.h"

#include "cloud/relay_error.h"
#include "policies/cloud_upload_memory.h"
#include "support/test_registry.h"

#include <QTest>

#include <cmath>

using namespace somvale;
using namespace somvale::test;

namespace {

// Builds the failure of a relay that answered with an HTTP status. Without a code the recorded
// error is made from the status, so 503 is expected as http_503; with a code, the code itself is
// expected.
RelayError relayHttp(std::int64_t status, std::optional<QString> code = std::nullopt) {
    RelayHTTPError failure;
    failure.status = status;
    failure.snippet = QStringLiteral("busy");
    failure.errorCode = std::move(code);
    return RelayError::http(failure);
}

} // namespace

// The manual sample outside a night and the aim preview.
class TestGuardSamplePreview : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    // One sample, a second after the last one (each archived frame has its own time).
    std::shared_ptr<ControllerTaskOutcome<void>> sample() {
        rig->advance(1s);
        auto task = startTask(rig->m().captureSampleAsync());
        // Draining returns even if the sample is stuck on a held queue, so callers look at the
        // returned outcome to learn whether it ended.
        rig->drainLong();
        return task;
    }
    std::shared_ptr<ControllerTaskOutcome<void>> preview() {
        auto task = startTask(rig->m().openAimPreviewAsync());
        rig->drainLong();
        return task;
    }
    [[nodiscard]] CloudUploadState uploadState() const {
        CloudUploadMemory memory(rig->preferences);
        return memory.load(rig->scheduler.now());
    }
    void noCloud() { rig->info.set(u"TIRRA_RELAY_BASE"_qs, u"off"_qs); }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        // Held calls end before the fakes go, so nothing resumes after the rig.
        rig->relay.queue.setHolding(false);
        rig->camera.captureQueue.setHolding(false);
        rig->camera.videoQueue.setHolding(false);
        rig->drain();
        rig.reset();
        // Events still posted when the rig went are delivered here, before the next test builds
        // its own.
        FakeScheduler::drainEvents();
    }

    // ---- the sample ----

    void sampleWithAClassification() {
        GuardModel& model = rig->m();
        // A level other than zero makes the camera start checked below meaningful: the sample must
        // start with the light off and 0, not with this 0.5.
        model.setTorchLevel(0.5);
        rig->runFillMode(FillLightMode::rearAmbient);
        // Switching the fill mode may leave camera calls of its own, and the first recorded call
        // must be the sample's.
        rig->camera.calls.clear();
        // Holding the relay freezes the sample between taking the picture and getting its vote.
        rig->relay.queue.setHolding(true);
        auto task = startTask(model.captureSampleAsync());
        rig->drainLong();
        QVERIFY(model.busy());
        QCOMPARE(rig->relay.queue.waitingCount(), 1);
        // The camera is already off while the cloud answers.
        QVERIFY(!model.cameraLive());
        // The clock moves only while the cloud call is held, so these 1500 ms are exactly what the
        // frame must record as both latency and round time.
        rig->advance(1500ms);
        // Read after the clock has moved: a frame stamped when the picture was taken would be 1.5
        // seconds off and fail the comparison below.
        const Moment savedAt = rig->scheduler.now();
        rig->relay.queue.setHolding(false);
        rig->drainLong();
        QVERIFY(task->done);
        QVERIFY(!model.busy());
        QCOMPARE(rig->camera.calls.first(), u"start(back, off, 0)"_qs);
        const L10n text = model.l10n();
        const QList<QJsonObject> saved = rig->sidecars();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].value(u"result"_qs).toString(), text.resultLabel(FrameVote::maskOn, false));
        QCOMPARE(saved[0].value(u"vote"_qs).toString(), u"MASK_ON"_qs);
        QCOMPARE(saved[0].value(u"reason"_qs).toString(), text.cloudReason(FrameVote::maskOn, u"MASK_ON"_qs));
        QCOMPARE(saved[0].value(u"latencyMs"_qs).toInteger(), qint64(1500));
        QCOMPARE(saved[0].value(u"roundMs"_qs).toInteger(), qint64(1500));
        QCOMPARE(saved[0].value(u"fillMode"_qs).toString(), u"REAR_AMBIENT"_qs);
        // No token counts for a sample, and the time is the moment of saving.
        QVERIFY(!saved[0].contains(u"promptTokens"_qs));
        QVERIFY(!saved[0].contains(u"completionTokens"_qs));
        QVERIFY(std::abs(rig->archived().first().capturedAt.secondsSince(savedAt)) < 0.001);
        // The night's state is not touched.
        QVERIFY(!model.lastReadout());
        // A sample borrows the night's camera and cloud path, but must not pass for a round: no
        // readout, health, round note or cycle event may come from it.
        QVERIFY(!model.health());
        QVERIFY(!model.roundNote());
        QVERIFY(rig->cycles().isEmpty());
    }

    void undecodableStillEndsWithTheEmptyFrameNote() {
        GuardModel& model = rig->m();
        // The camera does deliver bytes, so taking the picture succeeds and the sample fails only
        // when it tries to use them.
        rig->camera.stills.push(QByteArray("not a jpeg"));
        const int lines = rig->logLines().size();
        sample();
        QCOMPARE(model.sampleNote(), model.l10n().failureMessage(CaptureError::empty()));
        QVERIFY(rig->sidecars().isEmpty());
        // The sample ends before the aim scan, so the bad bytes are neither scanned nor archived.
        QVERIFY(rig->aim.calls.isEmpty());
        // Unlike a failed camera start or still, which each log one line, this ending shows only
        // in the sample note.
        QCOMPARE(rig->logLines().size(), lines);
        QVERIFY(!model.busy());
        QVERIFY(!rig->camera.running);
    }

    void failedCloudCallWritesOneCycleEvent_data() {
        QTest::addColumn<int>("status"); // 0: a transport failure
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("503 without a code") << 503 << QString() << u"http_503"_qs;
        // The relay's own code wins over the status: the event says device_blocked, not http_403,
        // while http_status still carries 403.
        QTest::newRow("the relay's own code") << 403 << u"device_blocked"_qs << u"device_blocked"_qs;
        QTest::newRow("a transport failure") << 0 << QString() << u"error"_qs;
    }
    void failedCloudCallWritesOneCycleEvent() {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, error);
        GuardModel& model = rig->m();
        // Status 0 selects a failure without any HTTP answer. For the others an empty code column
        // becomes nullopt, so that relayHttp builds an error without a code.
        if (status == 0)
            rig->relay.answers.pushFailure(RelayError::transport(u"offline"_qs));
        else
            rig->relay.answers.pushFailure(
                relayHttp(status, code.isEmpty() ? std::nullopt : std::optional<QString>(code)));
        const int lines = rig->logLines().size();
        sample();
        const QList<QJsonObject> cycles = rig->cycles();
        // One failed call gives one event, which carries an error in place of a vote. The status
        // is added only if the relay answered, so the transport row must lack the key altogether.
        QCOMPARE(cycles.size(), 1);
        QCOMPARE(cycles[0].value(u"error"_qs).toString(), error);
        QVERIFY(!cycles[0].contains(u"vote"_qs));
        QCOMPARE(cycles[0].contains(u"http_status"_qs), status != 0);
        if (status != 0)
            QCOMPARE(cycles[0].value(u"http_status"_qs).toInteger(), qint64(status));
        // The reason is taken from the event instead of being worded here, so the checks below
        // prove that the event and the saved frame tell the same story.
        const QString reason = cycles[0].value(u"note"_qs).toString();
        QVERIFY(!reason.isEmpty());
        // The picture is kept although nobody judged it: its vote is SAMPLE, its result reads as
        // unjudged and its latency is 0.
        const QJsonObject saved = rig->sidecars().last();
        QCOMPARE(saved.value(u"vote"_qs).toString(), u"SAMPLE"_qs);
        QCOMPARE(saved.value(u"result"_qs).toString(), model.l10n().unjudged());
        QCOMPARE(saved.value(u"reason"_qs).toString(), reason);
        QCOMPARE(saved.value(u"latencyMs"_qs).toInteger(), qint64(0));
        QCOMPARE(model.sampleNote(), model.l10n().unjudged());
        // The failure has no session line of its own: only the sample line follows.
        QVERIFY(!rig->logLines().mid(lines).contains(reason));
        QCOMPARE(rig->logLines().last(), model.l10n().logSample(model.l10n().unjudged()));
        // Only a 429 may mark the relay as capped. None of the rows uses it, so 503, 403 and the
        // transport failure all expect false.
        QCOMPARE(model.relayClassifyCapped(), status == 429);
    }

    void refusalsAndCameraFailures_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("during a night") << u"guarding"_qs;
        QTest::newRow("while busy") << u"busy"_qs;
        QTest::newRow("camera refused") << u"denied"_qs;
        QTest::newRow("app not active") << u"inactive"_qs;
        QTest::newRow("camera start fails") << u"start fails"_qs;
        QTest::newRow("still fails") << u"still fails"_qs;
    }
    void refusalsAndCameraFailures() {
        QFETCH(QString, situation);
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        std::shared_ptr<ControllerTaskOutcome<void>> other;
        if (situation == u"guarding"_qs) {
            rig->startNight();
        } else if (situation == u"busy"_qs) {
            // The first sample is stuck at the camera and keeps the model busy, so the one under
            // test meets a model that is already working.
            rig->camera.captureQueue.setHolding(true);
            other = startTask(model.captureSampleAsync());
            rig->drainLong();
        } else if (situation == u"denied"_qs) {
            rig->permissions.set(CaptureMedia::camera, PermissionStatus::denied);
        } else if (situation == u"inactive"_qs) {
            rig->lifecycle.setPhase(LifecyclePhase::inactive);
        } else if (situation == u"start fails"_qs) {
            rig->camera.startResults.pushFailure(CaptureError::notRunning());
        } else {
            rig->camera.stills.pushFailure(CaptureError::stopped());
        }
        // The baselines are taken after the situation is set up, so what the night or the first
        // sample did before does not count against the refused one.
        const int lines = rig->logLines().size();
        const int events = rig->events().size();
        const int frames = rig->sidecars().size();
        const QStringList cameraCalls = rig->camera.calls;
        const bool busyBefore = model.busy();
        auto task = sample();
        QVERIFY(task->done);
        QCOMPARE(rig->sidecars().size(), frames);
        // A night makes relay calls of its own, so an empty list can be demanded only in the other
        // situations.
        QVERIFY(rig->relay.calls.isEmpty() || situation == u"guarding"_qs);
        const QStringList newLines = rig->logLines().mid(lines);
        if (situation == u"guarding"_qs) {
            QCOMPARE(model.sampleNote(), text.sampleWhileGuarding());
            QVERIFY(newLines.isEmpty());
            // A running night is not a busy model, so this refusal comes from the night itself and
            // needs its own note.
            QVERIFY(!model.busy());
        } else if (situation == u"busy"_qs) {
            QVERIFY(busyBefore);
            // Being busy is refused silently: no note, camera call or event, since the sample
            // already running will report its own result.
            QVERIFY(!model.sampleNote());
            QCOMPARE(rig->camera.calls, cameraCalls);
            QCOMPARE(rig->events().size(), events);
            // Once released, the first sample must still finish and save exactly one frame, which
            // shows that the refused one neither cancelled it nor added a second.
            rig->camera.captureQueue.setHolding(false);
            rig->drainLong();
            QVERIFY(other->done);
            QCOMPARE(rig->sidecars().size(), frames + 1);
        } else if (situation == u"denied"_qs) {
            // A refused camera is reported in four places, the sample note, the permission note,
            // the session log and a lifecycle event, and the camera is never asked to start.
            QCOMPARE(model.sampleNote(), text.cameraNoRights());
            QCOMPARE(model.permissionNote(), text.cameraNoRights());
            QCOMPARE(newLines, QStringList{text.logCameraNoRights()});
            QCOMPARE(rig->notes(u"lifecycle"_qs).last(), text.logCameraNoRights());
            QCOMPARE(rig->camera.calls, cameraCalls);
        } else if (situation == u"inactive"_qs) {
            // An app that is not active gives up without a word and without touching the camera.
            QVERIFY(!model.sampleNote());
            QVERIFY(newLines.isEmpty());
            QCOMPARE(rig->camera.calls, cameraCalls);
        } else {
            // Both failures take the same way out and differ only in the error they word, so they
            // share their checks.
            const QString failure = situation == u"start fails"_qs
                                        ? text.failureMessage(CaptureError::notRunning())
                                        : text.failureMessage(CaptureError::stopped());
            QCOMPARE(model.sampleNote(), failure);
            QCOMPARE(newLines, QStringList{failure});
            // The stop must come even when the start itself failed, so that no failure leaves the
            // camera running.
            QCOMPARE(rig->camera.calls.last(), u"stop"_qs);
            QVERIFY(!model.cameraLive());
            QVERIFY(!rig->camera.running);
            QVERIFY(!model.lastThumbnail());
        }
        QVERIFY(!model.busy() || situation == u"guarding"_qs);
    }

    void leavingTheForegroundAfterTheCameraStartedStopsIt() {
        GuardModel& model = rig->m();
        // The hold keeps the sample waiting on the camera while the app goes to the background, so
        // it can notice the change only after that wait.
        rig->camera.captureQueue.setHolding(true);
        auto task = startTask(model.captureSampleAsync());
        rig->drainLong();
        rig->lifecycle.setPhase(LifecyclePhase::background);
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(task->done);
        QVERIFY(!model.busy());
        QVERIFY(!model.cameraLive());
        QVERIFY(!rig->camera.running);
        // The sample has to check the foreground again after the wait. Relying on the check made
        // at its beginning would take and save a picture in the background.
        QVERIFY(!rig->camera.calls.contains(u"takeJPEG"_qs));
        QVERIFY(rig->sidecars().isEmpty());
        // The phase changes although no night was running.
        QCOMPARE(model.phase(), GuardPhase::leftForeground);
    }

    // ---- the aim preview ----

    void previewOpensAtTheFillLightPosition_data() {
        // The start column is the call as the fake camera records it: position, light, and a last
        // value that is 0.02 in both rows, where the sample's start has 0.
        QTest::addColumn<bool>("rear");
        QTest::addColumn<bool>("torch");
        QTest::addColumn<QString>("start");
        QTest::newRow("front") << false << false << u"start(front, off, 0.02)"_qs;
        QTest::newRow("rear, torch switch on") << true << true << u"start(back, on, 0.02)"_qs;
    }
    void previewOpensAtTheFillLightPosition() {
        QFETCH(bool, rear);
        QFETCH(bool, torch);
        QFETCH(QString, start);
        GuardModel& model = rig->m();
        if (rear)
            rig->runFillMode(FillLightMode::rearAmbient);
        if (torch) {
            // The switch must have finished turning on before the preview opens, or the expected
            // start with the light on would depend on timing.
            auto lit = startTask(model.setTorchEnabledAsync(true));
            rig->drainLong();
            QVERIFY(lit->done);
        }
        // Setting up the mode and the switch can leave calls behind; with both lists emptied, the
        // exact comparisons below see the preview's calls alone.
        rig->camera.calls.clear();
        rig->torch.calls.clear();
        const int lines = rig->logLines().size();
        const int events = rig->events().size();
        auto task = preview();
        QVERIFY(task->done);
        // The preview shuts the separate torch down and passes the light to the camera start
        // instead, so in the rear row the torch shows a shutdown while the start says on.
        QCOMPARE(rig->torch.calls, QStringList{u"shutdown"_qs});
        QCOMPARE(rig->camera.calls, QStringList{start});
        QVERIFY(model.cameraLive());
        QVERIFY(model.aimPreviewOn());
        QVERIFY(model.showsAimPreview());
        QVERIFY(!model.busy());
        // Opening the preview is not part of the record: it adds no log line and no event.
        QCOMPARE(rig->logLines().size(), lines);
        QCOMPARE(rig->events().size(), events);
    }

    void previewWaitsForBusyAndTheNight_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("start running") << u"starting"_qs;
        QTest::newRow("stop running") << u"stopping"_qs;
        QTest::newRow("sample running") << u"sampling"_qs;
        QTest::newRow("guarding") << u"guarding"_qs;
    }
    void previewWaitsForBusyAndTheNight() {
        QFETCH(QString, situation);
        GuardModel& model = rig->m();
        std::shared_ptr<ControllerTaskOutcome<void>> running;
        if (situation == u"starting"_qs) {
            rig->camera.captureQueue.setHolding(true);
            running = startTask(model.startAsync());
        } else if (situation == u"stopping"_qs) {
            // The night is started before the hold, so that it is the stop that waits and not the
            // start.
            rig->startNight();
            rig->camera.captureQueue.setHolding(true);
            running = startTask(model.stopAsync());
        } else if (situation == u"sampling"_qs) {
            rig->camera.captureQueue.setHolding(true);
            running = startTask(model.captureSampleAsync());
        } else {
            rig->startNight();
        }
        rig->drainLong();
        // The first three situations refuse the preview because the model is busy. A settled night
        // is not busy, so there the refusal must rest on the night alone.
        QCOMPARE(model.busy(), situation != u"guarding"_qs);
        const QStringList calls = rig->camera.calls;
        const QStringList torchCalls = rig->torch.calls;
        const std::size_t reads = rig->permissions.statusReads.size();
        // Both ways in are tried, the automatic one and the button, and both must return while the
        // other operation is still held.
        auto automatic = startTask(model.openAimPreviewIfAllowedAsync());
        auto button = startTask(model.openAimPreviewAsync());
        rig->drainLong();
        QVERIFY(automatic->done);
        QVERIFY(button->done);
        // Refused at once: no permission read beyond the automatic one's, no torch or camera call.
        QCOMPARE(rig->camera.calls, calls);
        QCOMPARE(rig->torch.calls, torchCalls);
        QCOMPARE(rig->permissions.statusReads.size(), reads + 1);
        QVERIFY(!model.aimPreviewOn());
        // Letting the held operation finish shows that a refused preview was dropped, not queued
        // to open later.
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(!running || running->done);
        QVERIFY(!model.aimPreviewOn());
    }

    void twoOpensLeaveOneCameraRunning() {
        GuardModel& model = rig->m();
        rig->camera.captureQueue.setHolding(true);
        auto first = startTask(model.openAimPreviewAsync());
        auto second = startTask(model.openAimPreviewAsync());
        rig->drainLong();
        // An opening preview does not refuse another one, so both starts reach the camera and wait
        // there together.
        QCOMPARE(rig->camera.captureQueue.waitingCount(), 2);
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(first->done && second->done);
        QVERIFY(model.cameraLive());
        QVERIFY(model.aimPreviewOn());
        // Both starts run and neither result stops the camera, so the second open cannot switch
        // off what the first one turned on.
        QCOMPARE(rig->camera.calls.count(u"start(front, off, 0.02)"_qs), 2);
        QVERIFY(!rig->camera.calls.contains(u"stop"_qs));
        // One stop ends it.
        rig->stopNight();
        QVERIFY(!rig->camera.running);
        QVERIFY(!model.cameraLive());
        QVERIFY(!model.aimPreviewOn());
        QVERIFY(!model.showsAimPreview());
    }

    void previewOvertakenByAStartDropsItsResult() {
        GuardModel& model = rig->m();
        rig->camera.captureQueue.setHolding(true);
        auto open = startTask(model.openAimPreviewAsync());
        rig->drainLong();
        // The preview's start must be the one waiting before the night begins, otherwise nothing
        // would be overtaken.
        QCOMPARE(rig->camera.captureQueue.waitingNames(), QStringList{u"start"_qs});
        auto start = startTask(model.startAsync());
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        // The night's start can need several more drains. The limit of 30 turns a start that never
        // ends into a failed check below instead of an endless loop.
        for (int i = 0; i < 30 && !start->done; ++i)
            rig->drain();
        QVERIFY(open->done);
        QVERIFY(start->done);
        QCOMPARE(model.phase(), GuardPhase::guarding);
        // The camera is live for the night now. The late preview result must neither mark the
        // preview as open nor stop the camera it no longer owns.
        QVERIFY(!model.aimPreviewOn());
        QVERIFY(model.cameraLive());
    }
};

SOMVALE_TEST(TestGuardSamplePreview)
#include "test_guard_sample_preview.moc"
