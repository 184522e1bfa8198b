/*
 * Runs a guard model on a rig of fakes and checks its stored settings, the screen brightness
 * around a white-screen night, and the torch inside and outside a night. Asynchronous operations
 * are started as tasks and move forward as the rig is drained, so a check on their effect comes
 * after a drain. Holding a fake's queue fixes the order in which two overlapping operations
 * finish. Results are read from the model, the stored preferences, the log lines and the call
 * texts the fakes record.
 */
#include "test_guard_model_rig.h"

#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

// Settings, the white screen and the torch.
class TestGuardModelLights : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    // Drains until the switch operation is done, at most 40 times, so a stuck operation cannot
    // hang the run. It returns either way, which leaves the outcome to the caller's checks.
    void torch(bool on) {
        auto set = startTask(rig->m().setTorchEnabledAsync(on));
        for (int i = 0; i < 40 && !set->done; ++i)
            rig->drain();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function, so stored preferences, log lines and queued
    // fake results never carry over.
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        rig.reset();
        // Runs what is still queued once the rig is gone, so it does not spill into the next test.
        FakeScheduler::drainEvents();
    }

    void settersClampAndStore() {
        GuardModel& model = rig->m();
        // The interval is held to 5 through 10 seconds: 3 becomes 5 and 12 becomes 10. One check
        // reads the model and the other the preferences, so both must carry the clamped value.
        model.setInterval(3);
        QCOMPARE(model.intervalSeconds(), std::int64_t(5));
        model.setInterval(12);
        QCOMPARE(rig->preferences.intValue(GuardModel::Key::interval), std::optional<std::int64_t>(10));
        // Zero is raised to a small floor, 0.05 for the screen and 0.01 for the torch, and values
        // above 1 drop to 1.0.
        model.setScreenBrightness(0);
        QCOMPARE(rig->preferences.doubleValue(GuardModel::Key::brightness), std::optional<double>(0.05));
        model.setScreenBrightness(1.5);
        QCOMPARE(model.screenBrightness(), 1.0);
        model.setTorchLevel(0);
        QCOMPARE(rig->preferences.doubleValue(GuardModel::Key::torchLevel), std::optional<double>(0.01));
        model.setTorchLevel(2);
        QCOMPARE(model.torchLevel(), 1.0);
        QCOMPARE(model.notificationPurpose(), L10n(AppLanguage::zh).notificationPurpose());
        model.setLanguage(AppLanguage::en);
        QCOMPARE(rig->preferences.stringValue(GuardModel::Key::language), std::optional<QString>(u"en"_qs));
        QCOMPARE(model.snoreHint(), u"Snore cue off"_qs);
        // Without a configured purpose the notification purpose is the catalogue's, in the language chosen.
        QCOMPARE(model.notificationPurpose(), L10n(AppLanguage::en).notificationPurpose());
        // Every setter stores all five.
        QCOMPARE(rig->preferences.stringValue(GuardModel::Key::fillMode),
                 std::optional<QString>(u"FRONT_SCREEN"_qs));
        // Settings changes record nothing.
        QCOMPARE(rig->events().size(), 1);
    }

    void whiteScreenSavesAndRestoresTheBrightness() {
        GuardModel& model = rig->m();
        model.setScreenBrightness(0.7); // white screen off: the screen stays
        QCOMPARE(rig->brightness.brightness(), 0.4);
        // Starting the night saves the 0.4 and applies 0.7. The later change to 0.5 must not
        // replace the saved value, or the stop could not bring 0.4 back.
        rig->startNight();
        QVERIFY(model.whiteScreenActive());
        QCOMPARE(rig->brightness.brightness(), 0.7);
        model.setScreenBrightness(0.5); // white screen on: the screen follows
        QCOMPARE(rig->brightness.brightness(), 0.5);
        rig->stopNight();
        QVERIFY(!model.whiteScreenActive());
        QCOMPARE(rig->brightness.brightness(), 0.4);
        // Ending the white screen with nothing saved leaves the screen alone.
        rig->brightness.setFromOutside(0.3);
        // If the saved 0.4 outlived the first stop, this second one would move the screen from 0.3
        // back to 0.4.
        rig->stopNight();
        QCOMPARE(rig->brightness.brightness(), 0.3);
    }

    void fillModeChanges() {
        GuardModel& model = rig->m();
        rig->startNight();
        rig->runFillMode(FillLightMode::rearAmbient);
        QVERIFY(!model.whiteScreenActive());
        QVERIFY(rig->camera.calls.contains(u"start(back, off, 0.02)"_qs));
        QCOMPARE(rig->logLines().last(), model.l10n().logFill(FillLightMode::rearAmbient));
        // Both counts are baselines, so the repeated mode can be checked as no new log line but
        // exactly one more camera start.
        const int lines = rig->logLines().size();
        const int starts = rig->camera.calls.filter(u"start("_qs).size();
        rig->runFillMode(FillLightMode::rearAmbient); // the same mode: no record, the camera restarts
        QCOMPARE(rig->logLines().size(), lines);
        QCOMPARE(rig->camera.calls.filter(u"start("_qs).size(), starts + 1);
        QCOMPARE(rig->preferences.stringValue(GuardModel::Key::fillMode),
                 std::optional<QString>(u"REAR_AMBIENT"_qs));
        rig->runFillMode(FillLightMode::frontScreen);
        QVERIFY(model.whiteScreenActive());
        QVERIFY(!model.torchEnabled());
    }

    // A stop that overtakes the fill-mode camera restart leaves the camera marked stopped.
    void retuneOvertakenByStop() {
        GuardModel& model = rig->m();
        rig->startNight();
        // Holding the capture queue parks the restart, so the stop is issued while the mode change
        // is still unfinished. Both the model's view and the fake camera's own state must end up
        // stopped.
        rig->camera.captureQueue.setHolding(true);
        auto change = startTask(model.setFillModeAsync(FillLightMode::rearAmbient));
        rig->drainLong();
        auto stop = startTask(model.stopAsync());
        rig->drainLong();
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(change->done && stop->done);
        QVERIFY(!model.cameraLive());
        QVERIFY(!rig->camera.running);
    }

    void retuneFailureIsARoundNote() {
        GuardModel& model = rig->m();
        rig->startNight();
        // Queued after the night has started, so the failure meets the restart for the new mode
        // and not the night's first camera start.
        rig->camera.startResults.pushFailure(CaptureError::notRunning());
        rig->runFillMode(FillLightMode::rearAmbient);
        const QString message =
            model.l10n().failureMessage(std::make_exception_ptr(CaptureError::notRunning()));
        QCOMPARE(model.roundNote(), message);
        QVERIFY(rig->logLines().contains(message));
        // A failed restart leaves the night running.
        QCOMPARE(model.phase(), GuardPhase::guarding);
    }

    void testerTorchOutsideANight() {
        GuardModel& model = rig->m();
        rig->runFillMode(FillLightMode::rearAmbient);
        torch(true);
        QVERIFY(model.torchEnabled());
        QVERIFY(model.torchHardwareOn());
        QVERIFY(rig->torch.calls.contains(u"apply(on, 0.02)"_qs));
        QCOMPARE(rig->logLines().last(), model.l10n().logTorchOn(model.torchStatus()));
        // With the torch lit, a new level is applied to the hardware again; the drain lets that
        // call reach the fake.
        model.setTorchLevel(0.5);
        rig->drainLong();
        QVERIFY(rig->torch.calls.contains(u"apply(on, 0.5)"_qs));
        torch(false);
        QVERIFY(!model.torchHardwareOn());
        QCOMPARE(rig->logLines().last(), model.l10n().logTorchOff());
    }

    // Only the newest tester operation's result is applied.
    void torchTicketDropsALateResult() {
        GuardModel& model = rig->m();
        rig->runFillMode(FillLightMode::rearAmbient);
        rig->torch.queue.setHolding(true);
        auto on = startTask(model.setTorchEnabledAsync(true));
        // Brings the switch-on to the held queue before the switch-off starts, which makes it the
        // older of the two.
        rig->drainLong();
        auto off = startTask(model.setTorchEnabledAsync(false));
        rig->drainLong();
        // Lets the waiting calls through while the queue goes on holding later ones, so the late
        // result is seen on its own before the switch-off completes.
        rig->torch.queue.release(); // the lit result arrives after the newer switch-off began
        rig->drainLong();
        QVERIFY(!model.torchHardwareOn());
        rig->torch.queue.setHolding(false);
        rig->drainLong();
        QVERIFY(on->done && off->done);
        QVERIFY(!model.torchHardwareOn());
        QVERIFY(!model.torchEnabled());
    }

    void frontModeKeepsTheTorchOff() {
        GuardModel& model = rig->m();
        const int lines = rig->logLines().size();
        // With the front screen as fill light the request is refused without a log line, and a new
        // level does not reach the torch either.
        torch(true);
        QVERIFY(!model.torchEnabled());
        QVERIFY(!model.torchHardwareOn());
        QCOMPARE(rig->logLines().size(), lines);
        model.setTorchLevel(0.3);
        rig->drainLong();
        // Joining the calls finds "apply" inside any recorded text; a lookup in the list itself
        // would match whole entries only.
        QVERIFY(!rig->torch.calls.join(u' ').contains(u"apply"_qs));
    }

    void torchErrorTurnsTheSwitchOff() {
        GuardModel& model = rig->m();
        rig->runFillMode(FillLightMode::rearAmbient);
        rig->startNight();
        QVERIFY(model.torchEnabled());
        // During a night the torch result comes from the camera fake. It is queued after the start
        // so that it answers the request below, and its last text becomes the model's torch error.
        rig->camera.torchResults.push(TorchReport(false, 0.0f, false, u"不可用"_qs, u"没有手电筒"_qs));
        torch(true);
        QVERIFY(!model.torchEnabled());
        QCOMPARE(model.torchError(), std::optional<QString>(u"没有手电筒"_qs));
    }

    void torchWhileInactiveLightsNothing() {
        GuardModel& model = rig->m();
        rig->runFillMode(FillLightMode::rearAmbient);
        rig->lifecycle.setPhase(LifecyclePhase::inactive);
        torch(true);
        // The switch keeps the user's wish while the app is inactive, but the hardware stays dark,
        // and the log line follows the hardware.
        QVERIFY(model.torchEnabled());
        QVERIFY(!model.torchHardwareOn());
        QVERIFY(!rig->torch.calls.join(u' ').contains(u"apply"_qs));
        QCOMPARE(rig->logLines().last(), model.l10n().logTorchOff());
    }
};

// A Q_OBJECT class defined in a source file needs its generated moc code included after the
// definition, as done below.
SOMVALE_TEST(TestGuardModelLights)
#include "test_guard_model_lights.moc"
