#include "test_guard_model_rig.h"

#include "cloud/relay_error.h"
#include "policies/cloud_upload_memory.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

RelayError relayStatus(std::int64_t status) {
    RelayHTTPError failure;
    failure.status = status;
    return RelayError::http(failure);
}

} // namespace

// The manual sample, the aim preview and the permission requests.
class TestGuardModelSample : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    void sample() {
        auto run = startTask(rig->m().captureSampleAsync());
        for (int i = 0; i < 40 && !run->done; ++i)
            rig->drain();
        QVERIFY(run->done);
    }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void sampleOutcomes_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("error"); // of the failed call's event; empty: none
        QTest::addColumn<int>("latency");
        QTest::addColumn<int>("cloudCalls");
        QTest::newRow("no cloud") << u"noCloud"_qs << u"SAMPLE"_qs << QString() << 0 << 0;
        QTest::newRow("aim miss") << u"aimMiss"_qs << u"AIM_MISS"_qs << QString() << 0 << 0;
        QTest::newRow("uploads paused") << u"paused"_qs << u"CLOUD_PAUSED"_qs << QString() << 0 << 0;
        QTest::newRow("mask on") << u"maskOn"_qs << u"MASK_ON"_qs << QString() << 1200 << 1;
        QTest::newRow("relay 429") << u"429"_qs << u"SAMPLE"_qs << u"quota_retry"_qs << 0 << 1;
        QTest::newRow("relay 503") << u"503"_qs << u"SAMPLE"_qs << u"http_503"_qs << 0 << 1;
        QTest::newRow("network") << u"network"_qs << u"SAMPLE"_qs << u"error"_qs << 0 << 1;
    }

    void sampleOutcomes() {
        QFETCH(QString, setup);
        QFETCH(QString, tag);
        QFETCH(QString, error);
        QFETCH(int, latency);
        QFETCH(int, cloudCalls);
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        CloudUploadMemory memory(rig->preferences);
        if (setup == u"noCloud")
            rig->info.set(u"TIRRA_RELAY_BASE"_qs, u"off"_qs);
        if (setup == u"aimMiss")
            rig->aim.scans.push(AimScan{AimVerdict{false, AimReason::blur}, QList<float>(16, 0.1f)});
        if (setup == u"paused") {
            for (int i = 0; i < 10; ++i)
                memory.noteCloud(FrameVote::maskOff, rig->scheduler.now());
        }
        if (setup == u"429")
            rig->relay.answers.pushFailure(relayStatus(429));
        if (setup == u"503")
            rig->relay.answers.pushFailure(relayStatus(503));
        if (setup == u"network")
            rig->relay.answers.pushFailure(RelayError::transport(u"offline"_qs));
        if (setup == u"maskOn")
            rig->relay.queue.setHolding(true);
        const int linesBefore = rig->logLines().size();

        auto run = startTask(model.captureSampleAsync());
        rig->drainLong();
        if (setup == u"maskOn") {
            QVERIFY(model.busy());
            rig->advance(1200ms);
            rig->relay.queue.setHolding(false);
        }
        rig->drainLong();
        QVERIFY(run->done);
        QVERIFY(!model.busy());
        QVERIFY(!model.cameraLive());
        QVERIFY(!rig->camera.running);
        QCOMPARE(rig->relay.calls.size(), cloudCalls);

        const QList<ArchiveItem> items = rig->archived();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].latencyMs, std::optional<std::int64_t>(latency));
        QCOMPARE(model.sampleNote(), items[0].result);
        QVERIFY(model.lastThumbnail());
        QVERIFY(!model.lastReadout()); // a sample publishes no readout
        const QStringList lines = rig->logLines().mid(linesBefore);
        QCOMPARE(lines.last(), text.logSample(items[0].result));
        const QList<QJsonObject> cycles = rig->cycles();
        QCOMPARE(cycles.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) {
            QCOMPARE(cycles[0].value(u"error"_qs).toString(), error);
            QCOMPARE(items[0].reason.trimmed(), cycles[0].value(u"note"_qs).toString());
            QCOMPARE(items[0].result, text.unjudged());
            // The failure is an event only.
            QVERIFY(!lines.contains(items[0].reason));
        }
        if (setup == u"noCloud") {
            QCOMPARE(items[0].reason, text.sampleUnjudgedReason());
            QCOMPARE(memory.load(rig->scheduler.now()).consecutiveMaskOff, std::int64_t(0));
        }
        if (setup == u"aimMiss")
            QCOMPARE(items[0].reason, text.aimSoftHint());
        if (setup == u"paused")
            QCOMPARE(items[0].reason, text.pausedReason());
        if (setup == u"429")
            QVERIFY(model.relayClassifyCapped());
        const QJsonObject saved = rig->sidecars().last();
        QCOMPARE(saved.value(u"vote"_qs).toString(), tag);
        QCOMPARE(saved.value(u"roundMs"_qs).toInt(), latency);
    }

    void maskOffSampleCanPauseUploads() {
        GuardModel& model = rig->m();
        CloudUploadMemory memory(rig->preferences);
        for (int i = 0; i < 9; ++i)
            memory.noteCloud(FrameVote::maskOff, rig->scheduler.now());
        rig->relay.answers.push(fakeLabel(FrameVote::maskOff));
        sample();
        QVERIFY(!model.uploadEnabled());
        QCOMPARE(rig->notes(u"upload"_qs), QStringList{model.l10n().uploadStopped(10, 10)});
    }

    void sampleRefusals() {
        GuardModel& model = rig->m();
        rig->startNight();
        sample();
        QCOMPARE(model.sampleNote(), model.l10n().sampleWhileGuarding());
        rig->stopNight();

        const int archived = rig->archived().size();
        rig->permissions.set(CaptureMedia::camera, PermissionStatus::denied);
        sample();
        QCOMPARE(model.sampleNote(), model.l10n().cameraNoRights());
        QCOMPARE(model.permissionNote(), model.l10n().cameraNoRights());
        QCOMPARE(rig->logLines().last(), model.l10n().logCameraNoRights());
        QVERIFY(!model.busy());
        QCOMPARE(rig->archived().size(), archived);
    }

    void sampleCameraFailure() {
        GuardModel& model = rig->m();
        rig->camera.stills.pushFailure(CaptureError::timeout());
        sample();
        const QString message = model.l10n().failureMessage(std::make_exception_ptr(CaptureError::timeout()));
        QCOMPARE(model.sampleNote(), message);
        QCOMPARE(rig->logLines().last(), message);
        QVERIFY(rig->archived().isEmpty());
        QVERIFY(!model.cameraLive());
        QVERIFY(!model.busy());
    }

    void sampleStopsTheOpenPreview() {
        GuardModel& model = rig->m();
        QVERIFY(runTask(model.openAimPreviewAsync()).done);
        QVERIFY(model.showsAimPreview());
        sample();
        QVERIFY(rig->camera.calls.contains(u"start(front, off, 0)"_qs));
        QVERIFY(!model.cameraLive());
        QVERIFY(model.aimPreviewOn());
        QVERIFY(!model.showsAimPreview());
    }

    void aimPreviewOpensOnlyWhenAllowed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("note");
        const int authorized = int(PermissionStatus::authorized),
                  notDetermined = int(PermissionStatus::notDetermined),
                  denied = int(PermissionStatus::denied);
        QTest::newRow("automatic, allowed") << authorized << true << true << 0 << false;
        QTest::newRow("automatic, not asked") << notDetermined << true << false << 0 << false;
        QTest::newRow("automatic, denied") << denied << true << false << 0 << false;
        QTest::newRow("button, allowed") << authorized << false << true << 0 << false;
        QTest::newRow("button, not asked") << notDetermined << false << true << 1 << false;
        QTest::newRow("button, denied") << denied << false << false << 0 << true;
    }

    void aimPreviewOpensOnlyWhenAllowed() {
        QFETCH(int, status);
        QFETCH(bool, automatic);
        QFETCH(bool, opens);
        QFETCH(int, prompts);
        QFETCH(bool, note);
        GuardModel& model = rig->m();
        rig->permissions.set(CaptureMedia::camera, PermissionStatus(status));
        auto open = runTask(automatic ? model.openAimPreviewIfAllowedAsync() : model.openAimPreviewAsync());
        QVERIFY(open.done);
        QCOMPARE(model.aimPreviewOn(), opens);
        QCOMPARE(model.showsAimPreview(), opens);
        QCOMPARE(int(rig->permissions.prompts.size()), prompts);
        QCOMPARE(model.permissionNote().has_value(), note);
        // No preview writes a record.
        QCOMPARE(rig->events().size(), 1);
    }

    void aimPreviewInRearModeWithTheTorchOff() {
        GuardModel& model = rig->m();
        rig->runFillMode(FillLightMode::rearAmbient);
        QVERIFY(runTask(model.openAimPreviewAsync()).done);
        QVERIFY(rig->camera.calls.contains(u"start(back, off, 0.02)"_qs));
        QVERIFY(rig->torch.calls.contains(u"shutdown"_qs));
    }

    void aimPreviewCameraFailureSetsThePermissionNote() {
        GuardModel& model = rig->m();
        rig->camera.startResults.pushFailure(CaptureError::noCamera());
        QVERIFY(runTask(model.openAimPreviewAsync()).done);
        QVERIFY(!model.cameraLive());
        QVERIFY(!model.aimPreviewOn());
        QCOMPARE(model.permissionNote(),
                 model.l10n().failureMessage(std::make_exception_ptr(CaptureError::noCamera())));
    }

    // After a stop the automatic request is refused while the stop still holds busy; so is any preview
    // while a start runs.
    void aimPreviewRefusedWhileBusy() {
        GuardModel& model = rig->m();
        rig->startNight();
        rig->camera.captureQueue.setHolding(true);
        auto stop = startTask(model.stopAsync());
        rig->drainLong();
        QVERIFY(model.busy());
        QCOMPARE(model.phase(), GuardPhase::stopped);
        const int starts = rig->camera.calls.filter(u"start("_qs).size();
        QVERIFY(runTask(model.openAimPreviewIfAllowedAsync()).done);
        QVERIFY(runTask(model.openAimPreviewAsync()).done);
        QCOMPARE(rig->camera.calls.filter(u"start("_qs).size(), starts);
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(stop->done);
        QVERIFY(!model.aimPreviewOn());
    }

    // A preview whose camera start is overtaken by leaving the foreground does not leave the camera
    // marked as running.
    void aimPreviewOvertakenByBackground() {
        GuardModel& model = rig->m();
        rig->camera.captureQueue.setHolding(true);
        auto open = startTask(model.openAimPreviewAsync());
        rig->drainLong();
        rig->lifecycle.setPhase(LifecyclePhase::background);
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(open->done);
        QVERIFY(!model.cameraLive());
        QVERIFY(!rig->camera.running);
        QCOMPARE(model.phase(), GuardPhase::leftForeground);
    }

    void microphoneRequests_data() {
        QTest::addColumn<bool>("night");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed outside a night") << false << true;
        QTest::newRow("allowed during a night") << true << true;
        QTest::newRow("refused during a night") << true << false;
    }

    void microphoneRequests() {
        QFETCH(bool, night);
        QFETCH(bool, allowed);
        GuardModel& model = rig->m();
        rig->permissions.set(CaptureMedia::microphone,
                             allowed ? PermissionStatus::authorized : PermissionStatus::denied);
        if (night)
            rig->startNight();
        rig->audio.calls.clear();
        rig->audio.current = SnoreSnapshot::off;
        const int records = rig->events(u"lifecycle"_qs).size();
        QVERIFY(runTask(model.requestMicrophoneAsync()).done);
        QCOMPARE(model.micNote(), allowed ? model.l10n().micGranted() : model.l10n().micDenied());
        QCOMPARE(rig->events(u"lifecycle"_qs).size(), records + 1);
        QCOMPARE(rig->audio.calls.contains(u"startSnore"_qs), night && allowed);
        QCOMPARE(model.snoreHint(), model.l10n().snoreLine(rig->audio.current));
    }

    void notificationRequests_data() {
        QTest::addColumn<bool>("allow");
        QTest::addColumn<QString>("error");
        QTest::newRow("allowed") << true << QString();
        QTest::newRow("refused") << false << QString();
        QTest::newRow("centre error") << false << u"No notification server"_qs;
    }

    void notificationRequests() {
        QFETCH(bool, allow);
        QFETCH(QString, error);
        GuardModel& model = rig->m();
        rig->notifier.allowOnRequest = allow;
        if (!error.isEmpty())
            rig->notifier.requestError = error;
        QVERIFY(runTask(model.requestNotificationsAsync()).done);
        const L10n text = model.l10n();
        if (!error.isEmpty()) {
            QCOMPARE(model.notificationNote(), error);
            QCOMPARE(rig->logLines().last(), text.logNotifyFailed(error));
        } else {
            QCOMPARE(model.notificationNote(), allow ? text.notifyGranted() : text.notifyDenied());
            QCOMPARE(rig->logLines().last(), text.logNotify(allow));
        }
    }

    void openSystemSettings() {
        rig->m().openSystemSettings();
        QCOMPARE(rig->opener.calls, 1);
    }
};

SOMVALE_TEST(TestGuardModelSample)
#include "test_guard_model_sample.moc"
