/*
 * Runs one guard controller over fakes through night start, stop and leaving the foreground, and
 * checks its phase, busy flag, settle clock, loop count and written records afterwards. The
 * overlap tests share one path: make a fake queue hold, launch an operation with startTask, drain
 * events until it is parked, launch a second operation, then let the queue go and drain again
 * before comparing. The hold has to be in place before the launch, since a start whose devices
 * answer freely runs to its end during the drains. Virtual time moves only through advance(), so
 * draining alone never uses up settle seconds or wakes a sleeping loop.
 */
#include "test_guard_model_rig.h"

#include "policies/cloud_upload_memory.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

// Where a start is held when another operation comes in.
enum class Await { stopSnore, torchShutdown, cameraStop, cameraPrompt, cameraPromptRefused, cameraStart };
// What comes in.
enum class Overtaker { stop, leaveWithPreview, background, secondStart };

// Qt Test calls a _data function before init(), when no rig and so no model exists to supply
// texts. Rows therefore carry symbols, and the test resolves them here against the running model's
// l10n. An unknown symbol comes back unchanged, so a mistyped one fails the comparison instead of
// vanishing.
QString guardText(const L10n& text, const QString& symbol) {
    if (symbol == u"started")
        return text.logStarted();
    if (symbol == u"stopped")
        return text.logStopped();
    // Expected when leaving ends an aim preview or a start whose camera is just coming up; "left"
    // is expected when a night was already guarding.
    if (symbol == u"leftLight")
        return text.logLeftLight();
    if (symbol == u"left")
        return text.logLeft();
    if (symbol == u"denied")
        return text.logCameraNoRights();
    return symbol;
}

} // namespace

// addColumn and QFETCH carry values by meta type, so both enums are declared to it here. The macro
// specialises a Qt template and has to stand outside any namespace.
Q_DECLARE_METATYPE(Await)
Q_DECLARE_METATYPE(Overtaker)

// Night start, stop and leaving the foreground, and how they overtake one another.
class TestGuardModelNight : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    // Sets the obstacle before the start is launched. Each case blocks just the fake that the
    // start waits on at that point, so the waits before it pass freely.
    void holdStartAt(Await at) {
        switch (at) {
        case Await::stopSnore:
            rig->audio.queue.setHolding(true);
            break;
        case Await::torchShutdown:
            rig->torch.queue.setHolding(true);
            break;
        // A start stops the camera before starting it, and both calls go through the capture
        // queue. The same hold therefore catches the stop first; for cameraStart the test lets
        // that one call through by hand.
        case Await::cameraStop:
        case Await::cameraStart:
            rig->camera.captureQueue.setHolding(true);
            break;
        case Await::cameraPrompt:
        case Await::cameraPromptRefused:
            // Only an undetermined permission makes the start ask. The answer is fixed in advance,
            // true for cameraPrompt and false for cameraPromptRefused, and the gate keeps it back
            // until releaseStart.
            rig->permissions.set(CaptureMedia::camera, PermissionStatus::notDetermined);
            rig->permissions.promptAnswer[CaptureMedia::camera] = at == Await::cameraPrompt;
            rig->permissions.cameraGate.hold();
            break;
        }
    }

    // The counterpart of holdStartAt, with the same cases. Switching holding off frees what waits
    // and lets later calls pass too, which the overtaking operation needs because it uses the same
    // queues; release() would free one call and go on holding.
    void releaseStart(Await at) {
        switch (at) {
        case Await::stopSnore:
            rig->audio.queue.setHolding(false);
            break;
        case Await::torchShutdown:
            rig->torch.queue.setHolding(false);
            break;
        case Await::cameraStop:
        case Await::cameraStart:
            rig->camera.captureQueue.setHolding(false);
            break;
        case Await::cameraPrompt:
        case Await::cameraPromptRefused:
            rig->permissions.cameraGate.release();
            break;
        }
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so phase, counters, preferences and the
    // event file start fresh every time.
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        // The rig goes first, while its destructor can still drain for the model; the second drain
        // clears events left after the fakes are gone, so none reaches the next row.
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void startBringsTheNightUp() {
        GuardModel& model = rig->m();
        // The spy has to exist before the start. Two signals are expected in total: busy going on
        // at the beginning and off at the end.
        QSignalSpy busy(&model, &GuardSurface::busyChanged);
        rig->startNight();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        QVERIFY(!model.busy());
        QCOMPARE(busy.count(), 2);
        QVERIFY(model.cameraLive());
        QVERIFY(model.settling());
        // startNight does not move the virtual clock, so none of the 60 settle seconds has been
        // used yet.
        QCOMPARE(model.settleSecondsLeft(), std::int64_t(60));
        QVERIFY(model.whiteScreenActive());
        QVERIFY(!model.torchEnabled());
        QVERIFY(rig->idle.isIdleTimerDisabled());
        QCOMPARE(model.liveLoops(), 1);
        // In the default mode the front camera runs with the torch off and the screen gives the
        // light; the rear mode test below expects the opposite pair.
        QVERIFY(rig->camera.calls.contains(u"start(front, off, 0.02)"_qs));
        QCOMPARE(rig->notes(u"guard"_qs), QStringList{model.l10n().logStarted()});
        // The side channels: microphone and notifications allowed, listening started.
        QCOMPARE(model.micNote(), model.l10n().micGranted());
        QCOMPARE(model.notificationNote(), model.l10n().notifyGranted());
        QVERIFY(rig->audio.calls.contains(u"startSnore"_qs));
    }

    void startInRearModeLightsTheTorch() {
        GuardModel& model = rig->m();
        rig->runFillMode(FillLightMode::rearAmbient);
        // Choosing the rear mode while idle must not light anything yet; the torch comes on with
        // the night.
        QVERIFY(!model.torchEnabled());
        rig->startNight();
        QVERIFY(model.torchEnabled());
        QVERIFY(!model.whiteScreenActive());
        QVERIFY(rig->camera.calls.contains(u"start(back, on, 0.02)"_qs));
    }

    void startRefusedWhileBusyOrGuarding() {
        GuardModel& model = rig->m();
        rig->startNight();
        // A refused start must leave no trace: it finishes at once, keeps the transition number
        // and writes no event. This covers the guarding half; the "second start" rows of
        // overtakenStart cover the busy half.
        const auto transition = model.transition();
        const int events = rig->events().size();
        auto again = runTask(model.startAsync());
        QVERIFY(again.done);
        QCOMPARE(model.transition(), transition);
        QCOMPARE(rig->events().size(), events);
    }

    void deniedCameraEndsIdleWithTheClockStopped() {
        GuardModel& model = rig->m();
        rig->permissions.set(CaptureMedia::camera, PermissionStatus::denied);
        rig->startNight();
        QCOMPARE(model.phase(), GuardPhase::idle);
        QVERIFY(!model.busy());
        QVERIFY(!model.settling());
        // The settle clock begins before the permission is checked, as the held prompt rows below
        // show, so a refusal has to stop it again.
        QVERIFY(!model.settleClockRunning());
        QCOMPARE(model.permissionNote(), model.l10n().cameraNoRights());
        QCOMPARE(rig->notes(u"guard"_qs), QStringList{model.l10n().logCameraNoRights()});
        QVERIFY(rig->notifier.posts.empty());
        // An empty call list means the idle timer was never touched, not merely switched off
        // again: the refusal comes before that step. No notification is posted either.
        QVERIFY(rig->idle.calls.isEmpty());
    }

    void cameraFailureAlertsAndReturnsToIdle() {
        GuardModel& model = rig->m();
        // The failure is queued for the next camera start, which is the one this night makes.
        rig->camera.startResults.pushFailure(CaptureError::noCamera());
        rig->startNight();
        QCOMPARE(model.phase(), GuardPhase::idle);
        QVERIFY(!model.busy());
        QVERIFY(!model.cameraLive());
        QVERIFY(!model.settling());
        QCOMPARE(model.roundNote(), model.l10n().guardInterrupted());
        // The whole list is compared, so a second notification or one of another kind would fail
        // too.
        QCOMPARE(rig->posted(), QStringList{u"guard-failed"_qs});
        QCOMPARE(rig->played(SystemSound::alertTone), 1);
        const QStringList guard = rig->notes(u"guard"_qs);
        QCOMPARE(guard.size(), 1);
        // The record is the interruption text, a space and then further detail; only the fixed
        // beginning is compared.
        QVERIFY(guard[0].startsWith(model.l10n().guardInterrupted() + u' '));
    }

    // The overtaking matrix: a start held at each of its waits while another operation comes in.
    void overtakenStart_data() {
        // Builds 24 rows, six waits times four overtakers. The waits are listed in the order a
        // start reaches them, and the expected outcome depends on whether the start's own camera
        // stop has already returned.
        QTest::addColumn<Await>("at");
        QTest::addColumn<Overtaker>("by");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("cameraLive");
        QTest::addColumn<bool>("settling");
        QTest::addColumn<int>("loops");
        QTest::addColumn<QStringList>("guardRecords");

        // Phases travel through the table as int, so only the two enums above need a meta type
        // declaration here.
        const int idle = int(GuardPhase::idle), guarding = int(GuardPhase::guarding),
                  stopped = int(GuardPhase::stopped), left = int(GuardPhase::leftForeground);
        const QStringList started{u"started"_qs}, stoppedLine{u"stopped"_qs}, leftLight{u"leftLight"_qs},
            denied{u"denied"_qs};
        struct Point {
            const char* name;
            Await at;
        };
        const Point points[] = {{"stopSnore", Await::stopSnore},
                                {"torchShutdown", Await::torchShutdown},
                                {"cameraStop", Await::cameraStop},
                                {"cameraPrompt", Await::cameraPrompt},
                                {"cameraPromptRefused", Await::cameraPromptRefused},
                                {"cameraStart", Await::cameraStart}};
        for (const Point& p : points) {
            const QByteArray n(p.name);
            // A stop wins at every wait, even at the refused prompt: the phase ends as stopped and
            // the stop's line is the only guard record, with neither a "started" nor a "denied"
            // beside it.
            QTest::newRow(QByteArray(n + " / stop").constData())
                << p.at << Overtaker::stop << stopped << false << false << 0 << stoppedLine;
            // A refused prompt that nothing overtook ends the start idle, with the refusal recorded.
            if (p.at == Await::cameraPromptRefused) {
                // The second start is refused as busy, so the first one goes on to receive its
                // refusal.
                QTest::newRow(QByteArray(n + " / second start").constData())
                    << p.at << Overtaker::secondStart << idle << false << false << 0 << denied;
                // By the time of the prompt the start has already stopped the preview's camera, so
                // leaving finds nothing to end and does not overtake.
                QTest::newRow(QByteArray(n + " / leave with preview").constData())
                    << p.at << Overtaker::leaveWithPreview << idle << false << false << 0 << denied;
                // Unlike the granted prompt, where a background app leaves no record at all, the
                // refusal is still written down.
                QTest::newRow(QByteArray(n + " / background").constData())
                    << p.at << Overtaker::background << idle << false << false << 0 << denied;
                continue;
            }
            // The second call is turned away, so the held start comes up as if nothing had
            // happened, with one loop and one "started" record.
            QTest::newRow(QByteArray(n + " / second start").constData())
                << p.at << Overtaker::secondStart << guarding << true << true << 1 << started;
            // The preview's camera still counts as running until start's own camera stop has returned.
            const bool previewRunning =
                p.at == Await::stopSnore || p.at == Await::torchShutdown || p.at == Await::cameraStop;
            // At these three waits leaving finds a camera to end, so it overtakes the start. At
            // the later waits it finds none, and because these rows keep the app active, the start
            // carries on to guarding.
            if (previewRunning)
                QTest::newRow(QByteArray(n + " / leave with preview").constData())
                    << p.at << Overtaker::leaveWithPreview << left << false << false << 0 << leftLight;
            else
                QTest::newRow(QByteArray(n + " / leave with preview").constData())
                    << p.at << Overtaker::leaveWithPreview << guarding << true << true << 1 << started;
            // The app goes to the background: nothing runs yet, so start ends at its wait; once its
            // camera runs, the wait's leave-foreground acts on it.
            if (p.at == Await::cameraStart)
                QTest::newRow(QByteArray(n + " / background").constData())
                    << p.at << Overtaker::background << left << false << false << 0 << leftLight;
            else
                QTest::newRow(QByteArray(n + " / background").constData())
                    << p.at << Overtaker::background << idle << false << false << 0 << QStringList();
        }
    }

    void overtakenStart() {
        QFETCH(Await, at);
        QFETCH(Overtaker, by);
        QFETCH(int, phase);
        QFETCH(bool, cameraLive);
        QFETCH(bool, settling);
        QFETCH(int, loops);
        QFETCH(QStringList, guardRecords);
        GuardModel& model = rig->m();

        // The preview has to be up before holdStartAt, because a held capture queue would park the
        // preview's own camera start as well.
        if (by == Overtaker::leaveWithPreview) {
            auto preview = runTask(model.openAimPreviewAsync());
            QVERIFY(preview.done);
            QVERIFY(model.cameraLive());
        }
        holdStartAt(at);
        auto start = startTask(model.startAsync());
        rig->drainLong();
        // The hold has caught the start's camera stop first. Letting exactly one call through
        // brings the queue from "stop" to "start", which is the wait this row is about; without it
        // the row would repeat cameraStop.
        if (at == Await::cameraStart) {
            QCOMPARE(rig->camera.captureQueue.waitingNames(), QStringList{u"stop"_qs});
            rig->camera.captureQueue.release();
            rig->drainLong();
            QCOMPARE(rig->camera.captureQueue.waitingNames(), QStringList{u"start"_qs});
        }
        // Proves the start is really parked. Busy and settling are already set here, so whatever
        // overtakes it has to clean up both.
        QVERIFY(!start->done);
        QVERIFY(model.busy());
        QVERIFY(model.settling());

        std::shared_ptr<ControllerTaskOutcome<void>> other;
        switch (by) {
        case Overtaker::stop:
            other = startTask(model.stopAsync());
            break;
        case Overtaker::leaveWithPreview:
            other = startTask(model.leaveForegroundAsync());
            break;
        case Overtaker::background:
            // The app has to be in the background before the leave runs, because this row tests
            // how the held start reacts to that state once it resumes.
            rig->lifecycle.setPhase(LifecyclePhase::background);
            other = startTask(model.leaveForegroundAsync());
            break;
        case Overtaker::secondStart: {
            const auto transition = model.transition();
            other = startTask(model.startAsync());
            QVERIFY(other->done); // refused at once: busy
            // The transition number must not move on a refusal; the expected outcome is that the
            // first start completes normally.
            QCOMPARE(model.transition(), transition);
            break;
        }
        }
        // The overtaker first gets as far as it can while the start is still parked. Releasing
        // straight away would let the start finish before it had been overtaken.
        rig->drainLong();
        releaseStart(at);
        rig->drainLong();
        QVERIFY(start->done);
        QVERIFY(other->done);

        QCOMPARE(int(model.phase()), phase);
        QVERIFY(!model.busy());
        QCOMPARE(model.cameraLive(), cameraLive);
        QCOMPARE(model.settling(), settling);
        // The clock must run exactly when the model says it is settling; a difference would mean a
        // timer left behind or one that never began.
        QCOMPARE(model.settleClockRunning(), settling);
        QCOMPARE(model.liveLoops(), loops);
        // Symbols become texts only now, because the model exists here and did not when the rows
        // were built.
        QStringList expected;
        for (const QString& symbol : guardRecords)
            expected.append(guardText(model.l10n(), symbol));
        QCOMPARE(rig->notes(u"guard"_qs), expected);
        // An overtaken start is not a camera failure, and leaving before guarding is reached is
        // not worth a notification, so neither may be posted in any row.
        QVERIFY(!rig->posted().contains(u"guard-failed"_qs));
        QVERIFY(!rig->posted().contains(u"left-foreground"_qs));

        // A settle clock left behind would arm the alarms later without a night.
        rig->advance(70s);
        if (phase != int(GuardPhase::guarding))
            QVERIFY(!rig->logLines().contains(model.l10n().settleDone()));
    }

    void cameraFailureAfterAnOvertakingStopStillAlerts() {
        GuardModel& model = rig->m();
        // The failure is met by the start's camera call, not by the stop, whose only camera call
        // is a stop and takes no start result.
        rig->camera.startResults.pushFailure(CaptureError::failed(u"busy"_qs));
        rig->camera.captureQueue.setHolding(true);
        auto start = startTask(model.startAsync());
        rig->drainLong();
        rig->camera.captureQueue.release(); // start's camera stop
        rig->drainLong();
        // The stop arrives while the start waits on its camera start, so it overtakes a call that
        // is about to fail.
        auto stop = startTask(model.stopAsync());
        rig->drainLong();
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(start->done && stop->done);
        // The phase ends as idle, the failure's result, not as stopped, although the stop's line
        // is the later of the two guard records. Both outcomes stay visible: the alert for the
        // failure and the record for the stop.
        QCOMPARE(model.phase(), GuardPhase::idle);
        QVERIFY(!model.busy());
        QCOMPARE(rig->posted(), QStringList{u"guard-failed"_qs});
        QCOMPARE(rig->notes(u"guard"_qs).size(), 2);
        QCOMPARE(rig->notes(u"guard"_qs).last(), model.l10n().logStopped());
    }

    // A stop while the start waits for an inactive app (a system prompt still on screen) ends that
    // start at its next look at the app, whether it is still inactive then or active again; nothing
    // starts afterwards.
    void stopWhileTheStartWaitsForAnInactiveApp_data() {
        // Both rows expect the same result; they differ in what the waiting start sees when it
        // wakes after the stop.
        QTest::addColumn<bool>("activeAtNextLook");
        QTest::newRow("still inactive") << false;
        QTest::newRow("active again") << true;
    }

    void stopWhileTheStartWaitsForAnInactiveApp() {
        QFETCH(bool, activeAtNextLook);
        GuardModel& model = rig->m();
        // Set before the start is launched, so the start goes into its waiting for the app instead
        // of on to the camera.
        rig->lifecycle.setPhase(LifecyclePhase::inactive);
        auto start = startTask(model.startAsync());
        rig->drainLong();
        // One second gives the start time to look again; it must still be waiting, with the settle
        // clock already running.
        rig->advance(1s);
        QVERIFY(!start->done);
        QVERIFY(model.settling());
        auto stop = startTask(model.stopAsync());
        rig->drainLong();
        // The change is made after the stop but before time moves, so the start's next look is the
        // first to see it.
        if (activeAtNextLook)
            rig->lifecycle.setPhase(LifecyclePhase::active);
        rig->advance(1s);
        QVERIFY(stop->done);
        QVERIFY(start->done);
        QVERIFY(!model.busy());
        QCOMPARE(model.phase(), GuardPhase::stopped);

        // Making the app active and letting 70 seconds pass gives a surviving start or settle
        // clock every chance to act; none may.
        rig->lifecycle.setPhase(LifecyclePhase::active);
        rig->advance(70s);
        QCOMPARE(model.phase(), GuardPhase::stopped);
        // The opening parenthesis picks out camera start calls, which are logged with their
        // arguments, and leaves out the stops.
        QVERIFY(rig->camera.calls.filter(u"start("_qs).isEmpty());
        QVERIFY(!rig->camera.running);
        QVERIFY(!model.cameraLive());
        QCOMPARE(model.liveLoops(), 0);
        QVERIFY(!model.settling());
        QVERIFY(!rig->logLines().contains(model.l10n().settleDone()));
        QCOMPARE(rig->notes(u"guard"_qs), QStringList{model.l10n().logStopped()});
    }

    // An overtaken start lets go of its own hold only: the stop that overtook it stays busy.
    void staleStartNeverClearsANewerStopsBusy() {
        // Parks a start and the stop that overtook it on one queue, then lets them end one at a
        // time. Between the two releases the old start has finished while the newer stop has not,
        // the moment at which busy could be cleared too early.
        GuardModel& model = rig->m();
        rig->camera.captureQueue.setHolding(true);
        auto start = startTask(model.startAsync());
        rig->drainLong();
        rig->camera.captureQueue.release(); // start's camera stop
        rig->drainLong();
        auto stop = startTask(model.stopAsync());
        rig->drainLong();
        // The start's call is first in line, so the next single release ends the start alone. The
        // outer parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(rig->camera.captureQueue.waitingNames(), (QStringList{u"start"_qs, u"stop"_qs}));
        rig->camera.captureQueue.release(); // start's camera start: start ends
        rig->drainLong();
        QVERIFY(start->done);
        QVERIFY(!stop->done);
        // Busy belongs to the stop now. If the start cleared it on the way out, a new start could
        // slip in while the stop is still shutting devices down.
        QVERIFY(model.busy());
        QVERIFY(!model.cameraLive());
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(stop->done);
        QVERIFY(!model.busy());
    }

    // A leave-foreground while a stop waits for a device moves the transition; the stop still lets go
    // of busy, so the next start runs.
    void leaveDuringStopDoesNotLeaveBusyStuck() {
        GuardModel& model = rig->m();
        rig->startNight();
        // Holding begins only after the night is up; earlier it would have parked the start
        // instead of the stop.
        rig->camera.captureQueue.setHolding(true);
        auto stop = startTask(model.stopAsync());
        rig->drainLong();
        QVERIFY(model.busy());
        // The white screen is still on here: the stop has not yet come past its wait for the
        // camera.
        QVERIFY(model.whiteScreenActive());
        auto leave = startTask(model.leaveForegroundAsync());
        rig->drainLong();
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(stop->done && leave->done);
        QVERIFY(!model.busy());
        // The later leave decides the phase, although both operations complete.
        QCOMPARE(model.phase(), GuardPhase::leftForeground);
        // The real proof that busy was let go: a stuck flag would refuse this start and the phase
        // would stay at leftForeground. The app's lifecycle phase was never changed, so nothing
        // else stands in its way.
        rig->startNight();
        QCOMPARE(model.phase(), GuardPhase::guarding);
    }

    // A stop has no shortcut for an idle model. It still calls stop on the camera, the listener
    // and the torch, writes its record and moves both counters by exactly one, so work begun under
    // an older number can be told apart.
    void stopWhileIdleStillStopsEverything() {
        GuardModel& model = rig->m();
        const auto transition = model.transition();
        const auto generation = model.alarmGeneration();
        rig->stopNight();
        QCOMPARE(model.phase(), GuardPhase::stopped);
        QCOMPARE(model.transition(), transition + 1);
        QCOMPARE(model.alarmGeneration(), generation + 1);
        QVERIFY(!model.busy());
        QVERIFY(rig->camera.calls.contains(u"stop"_qs));
        QVERIFY(rig->audio.calls.contains(u"stopSnore"_qs));
        QVERIFY(rig->torch.calls.contains(u"shutdown"_qs));
        QCOMPARE(rig->notes(u"guard"_qs), QStringList{model.l10n().logStopped()});
    }

    void stopEndsTheNight() {
        GuardModel& model = rig->m();
        // Read before the night changes it. The rig's screen begins at 0.4, goes to 0.85 for the
        // night and has to come back to 0.4.
        const double before = rig->brightness.brightness();
        rig->startNight();
        QCOMPARE(rig->brightness.brightness(), 0.85);
        rig->stopNight();
        QCOMPARE(model.phase(), GuardPhase::stopped);
        QVERIFY(!model.cameraLive());
        QVERIFY(!model.whiteScreenActive());
        QCOMPARE(rig->brightness.brightness(), before);
        QVERIFY(!rig->idle.isIdleTimerDisabled());
        QVERIFY(!model.hasLoopTask());
        QVERIFY(!model.guardTimerRunning());
        QVERIFY(!model.settleClockRunning());
        QCOMPARE(model.snoreHint(), model.l10n().snoreLine(SnoreSnapshot::off));
        // The live count is read only after 20 virtual seconds, so a loop that was asleep when the
        // stop came has time to wake and end.
        rig->advance(20s);
        QCOMPARE(model.liveLoops(), 0);
    }

    void leaveForegroundTable_data() {
        // An empty record stands for a leave that finds nothing to end: the phase, the transition
        // and the event file must all stay as they were.
        QTest::addColumn<QString>("running");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("notified");
        QTest::newRow("nothing") << u"nothing"_qs << int(GuardPhase::idle) << QString() << false;
        QTest::newRow("aim preview") << u"preview"_qs << int(GuardPhase::leftForeground) << u"leftLight"_qs
                                     << false;
        QTest::newRow("night") << u"night"_qs << int(GuardPhase::leftForeground) << u"left"_qs << true;
    }

    void leaveForegroundTable() {
        QFETCH(QString, running);
        QFETCH(int, phase);
        QFETCH(QString, record);
        QFETCH(bool, notified);
        GuardModel& model = rig->m();
        if (running == u"preview")
            QVERIFY(runTask(model.openAimPreviewAsync()).done);
        if (running == u"night")
            rig->startNight();
        // Baselines are taken after the preview or night is up, so only what the leave itself adds
        // is compared.
        const auto transition = model.transition();
        const int guardBefore = rig->notes(u"guard"_qs).size();
        const int eventsBefore = rig->events().size();
        rig->lifecycle.setPhase(LifecyclePhase::background);
        QVERIFY(runTask(model.leaveForegroundAsync()).done);
        QCOMPARE(int(model.phase()), phase);
        // Leaving moves the transition by one when it ended something and not at all otherwise.
        QCOMPARE(model.transition(), record.isEmpty() ? transition : transition + 1);
        const QStringList guard = rig->notes(u"guard"_qs).mid(guardBefore);
        QCOMPARE(guard, record.isEmpty() ? QStringList() : QStringList{guardText(model.l10n(), record)});
        QCOMPARE(rig->posted().contains(u"left-foreground"_qs), notified);
        // Counted as well as looked up, so a notification posted twice fails.
        QCOMPARE(rig->posted().count(u"left-foreground"_qs), notified ? 1 : 0);
        QVERIFY(!model.cameraLive());
        QVERIFY(!model.aimPreviewOn());
        // Each event says whether the app was in the foreground when it was written.
        const QList<QJsonObject> events = rig->events();
        // With three earlier events and one new one, for example, indices 0 to 2 must say true and
        // index 3 false. The total is checked first, so an extra event of another kind is caught
        // too.
        QCOMPARE(events.size(), eventsBefore + guard.size());
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(events[i].value(u"foreground"_qs), QJsonValue(i < eventsBefore));
    }

    void resumeLoopOnlyWithoutAHandle() {
        GuardModel& model = rig->m();
        // With the model idle this must do nothing, not even create a handle.
        model.resumeLoopIfStillGuarding();
        QVERIFY(!model.hasLoopTask());
        rig->startNight();
        const int guardBefore = rig->notes(u"guard"_qs).size();
        // A running loop is not relaunched.
        model.resumeLoopIfStillGuarding();
        QCOMPARE(rig->notes(u"guard"_qs).size(), guardBefore);
        // The loop ends by itself in the background; its finished handle stays.
        rig->lifecycle.setPhase(LifecyclePhase::background);
        // Ten seconds lets the sleeping loop wake, see the background and end.
        rig->advance(10s);
        QCOMPARE(model.liveLoops(), 0);
        QVERIFY(model.hasLoopTask());
        QVERIFY(model.loopTaskFinished());
        rig->lifecycle.setPhase(LifecyclePhase::active);
        model.resumeLoopIfStillGuarding();
        // The finished handle still counts as a handle, so no loop is launched and no resume
        // record is written. Anyone who clears the handle when a loop ends changes this outcome.
        QCOMPARE(rig->notes(u"guard"_qs).size(), guardBefore);
        QCOMPARE(model.liveLoops(), 0);
    }

    // While a leave-foreground waits for the camera the phase is still guarding and no handle is held:
    // becoming active then relaunches a loop with the current transition, which ends at its first check
    // once the phase has moved on.
    void resumeLoopRelaunchesWithTheCurrentTransition() {
        GuardModel& model = rig->m();
        rig->startNight();
        // Keeps the leave waiting on the camera, which opens the gap in which the handle is gone
        // but the phase has not changed.
        rig->camera.captureQueue.setHolding(true);
        auto leave = startTask(model.leaveForegroundAsync());
        rig->drainLong();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        QVERIFY(!model.hasLoopTask());
        const auto transition = model.transition();
        model.resumeLoopIfStillGuarding();
        QVERIFY(model.hasLoopTask());
        // A relaunch continues the same night, so it keeps the transition number and adds only its
        // own record.
        QCOMPARE(model.transition(), transition);
        QCOMPARE(rig->notes(u"guard"_qs).last(), model.l10n().logResumedAfterInactive());
        rig->camera.captureQueue.setHolding(false);
        rig->drainLong();
        QVERIFY(leave->done);
        // The relaunched loop needs time to reach a check; by then the leave has moved the phase
        // on and the loop ends by itself.
        rig->advance(10s);
        QCOMPARE(model.liveLoops(), 0);
    }

    void resumeUploadAnswers() {
        GuardModel& model = rig->m();
        // Nothing has paused the upload yet, so the answer is only a note for the screen and no
        // event is written.
        model.resumeUpload();
        QCOMPARE(model.roundNote(), model.l10n().resumeAlready());
        QCOMPARE(rig->events(u"upload"_qs).size(), 0);

        // A separate object over the same preferences as the model. The votes reach the model only
        // through that shared store.
        CloudUploadMemory memory(rig->preferences);
        const Moment now = rig->scheduler.now();
        for (int i = 0; i < 10; ++i)
            memory.noteCloud(FrameVote::maskOff, now);
        model.resumeUpload();
        QVERIFY(model.uploadEnabled());
        // This resume leaves 9. The nine rounds below bring it to 0, so ten are accepted in all
        // and the eleventh is refused, which leaves the upload off.
        QCOMPARE(model.resumeRemaining(), std::int64_t(9));
        QCOMPARE(model.roundNote(), model.l10n().resumeAccepted(9));
        QCOMPARE(rig->notes(u"upload"_qs), QStringList{model.l10n().resumeAccepted(9)});

        for (int round = 0; round < 9; ++round) {
            for (int i = 0; i < 10; ++i)
                memory.noteCloud(FrameVote::maskOff, now);
            model.resumeUpload();
        }
        for (int i = 0; i < 10; ++i)
            memory.noteCloud(FrameVote::maskOff, now);
        model.resumeUpload();
        QVERIFY(!model.uploadEnabled());
        QCOMPARE(model.resumeRemaining(), std::int64_t(0));
        QCOMPARE(model.roundNote(), model.l10n().resumeExhausted());
        QCOMPARE(rig->notes(u"upload"_qs).last(), model.l10n().resumeExhausted());
    }

    void sideChannelsStopWhenTheNightEnded() {
        GuardModel& model = rig->m();
        rig->permissions.set(CaptureMedia::microphone, PermissionStatus::notDetermined);
        // The microphone prompt stays open for the whole night. The start must still reach
        // guarding, since it does not wait for the side channels.
        rig->permissions.microphoneGate.hold();
        rig->startNight();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        rig->stopNight();
        const int events = rig->events().size();
        // The answer arrives after the stop, so the side channel has to end there: no note, no
        // event and no listening.
        rig->permissions.microphoneGate.release();
        rig->drainLong();
        QVERIFY(!model.micNote());
        QCOMPARE(rig->events().size(), events);
        QVERIFY(!rig->audio.calls.contains(u"startSnore"_qs));
        // The notification status was never asked for: that step comes after the microphone's
        // answer, and the night was over by then.
        QCOMPARE(rig->notifier.statusCalls, 0);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the .moc output has to be included below it
// for its meta object to be built.
SOMVALE_TEST(TestGuardModelNight)
#include "test_guard_model_night.moc"
