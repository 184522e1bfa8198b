#include "controller/night_lifecycle.h"
#include "screens/fake_guard_surface.h"
#include "test_guard_model_rig.h"

#include "devices/capture_error.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace somvale;
using namespace somvale::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A guard surface that records its calls, a lifecycle and a virtual clock around one NightLifecycle,
// with the records' queue held while `holdRecords` is set.
struct SurfaceRig {
    explicit SurfaceRig(bool autoStart = false) {
        NightLifecycle::Setup setup;
        setup.autoStart = autoStart;
        setup.afterRecords = [this](std::function<void()> job) {
            if (holdRecords)
                heldRecords.push_back(std::move(job));
            else
                job();
        };
        setup.record = [this](const QString& line) { recorded.append(line); };
        night = std::make_unique<NightLifecycle>(surface, lifecycle, scheduler, std::move(setup));
    }
    void settle() { scheduler.runDue(); }
    void releaseRecords() {
        holdRecords = false;
        for (auto& job : std::exchange(heldRecords, {}))
            job();
    }
    [[nodiscard]] int starts() const { return surface.count(QStringLiteral("start")); }

    FakeGuardSurface surface;
    FakeAppLifecycle lifecycle;
    FakeScheduler scheduler;
    bool holdRecords = false;
    std::vector<std::function<void()>> heldRecords;
    QStringList recorded;
    std::unique_ptr<NightLifecycle> night;
};

// The real controller over fakes, with the night's life around it on the same records queue.
struct ModelRig {
    explicit ModelRig(bool autoStart) {
        rig.make();
        NightLifecycle::Setup setup;
        setup.autoStart = autoStart;
        RecordsEnvironment records = rig.records();
        setup.afterRecords = [records](std::function<void()> job) { records.write(RecordWrite::mark, std::move(job)); };
        setup.record = [this](const QString& line) { rig.m().recordGuardLine(line); };
        night = std::make_unique<NightLifecycle>(rig.m(), rig.lifecycle, rig.clock, std::move(setup));
    }
    ~ModelRig() {
        night.reset();
        rig.drain();
    }
    [[nodiscard]] int cameraStarts() const {
        int count = 0;
        for (const QString& call : rig.camera.calls)
            count += call.startsWith(u"start("_s) ? 1 : 0;
        return count;
    }
    // The machine sleeps during the night and wakes again.
    void sleepAndWake() {
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.drainLong();
        QCOMPARE(rig.m().phase(), GuardPhase::leftForeground);
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.drain();
    }

    GuardRig rig;
    std::unique_ptr<NightLifecycle> night;
};

QStringList back() {
    return {u"resumeLoopIfStillGuarding"_s};
}

} // namespace

// The night's life: the launch argument, the machine's sleep and waking, and the automatic start's
// tries, over a recording surface and over the real controller.
class TestNightLifecycle : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initialLifecycleCallsNothing() {
        SurfaceRig rig(true);
        rig.scheduler.advance(10s);
        QCOMPARE(rig.surface.calls, QStringList());
    }

    void lifecycleReactionsRunLater() {
        SurfaceRig rig;
        rig.surface.state.phase = GuardPhase::guarding;
        rig.lifecycle.setPhase(LifecyclePhase::background);
        // Never inside the signal that caused it.
        QCOMPARE(rig.surface.calls, QStringList());
        rig.settle();
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.settle();
        rig.lifecycle.setPhase(LifecyclePhase::inactive);
        rig.settle();
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.settle();
        QCOMPARE(rig.surface.count(QStringLiteral("leaveForeground")), 2);
        QCOMPARE(rig.surface.count(QStringLiteral("resumeLoopIfStillGuarding")), 1);
        // The first leave ended the night, so coming back said so; no preview is the controller's.
        QCOMPARE(rig.surface.calls, (QStringList{u"leaveForeground"_s, u"resumeLoopIfStillGuarding"_s,
                                                 u"wokeAfterSleepEndedNight:false"_s, u"leaveForeground"_s}));
    }

    void activeDuringNightOnlyResumes() {
        SurfaceRig rig(true);
        rig.lifecycle.setPhase(LifecyclePhase::inactive);
        rig.surface.state.phase = GuardPhase::guarding;
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.scheduler.advance(5s);
        QCOMPARE(rig.surface.calls, back());
    }

    // The background (a desktop's sleep) lets the lifecycle go on only once the leave has ended and
    // what it recorded is written, but never after the sleep's own limit.
    void backgroundWorkIsFinishedOnceTheNightsEndIsWritten_data() {
        QTest::addColumn<bool>("holdLeave");
        QTest::addColumn<bool>("recordsWritten");
        QTest::newRow("records written") << false << true;
        QTest::newRow("records never written") << false << false;
        QTest::newRow("a long leave, records never written") << true << false;
    }
    void backgroundWorkIsFinishedOnceTheNightsEndIsWritten() {
        QFETCH(bool, holdLeave);
        QFETCH(bool, recordsWritten);
        SurfaceRig rig;
        rig.surface.state.phase = GuardPhase::guarding;
        QSignalSpy finished(&rig.lifecycle, &AppLifecycle::backgroundWorkFinished);
        rig.surface.gate.hold();
        rig.holdRecords = true;
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList{u"leaveForeground"_s});
        if (holdLeave)
            rig.scheduler.advance(3s);
        rig.surface.gate.release();
        rig.settle();
        // Left, but its records are still on their way.
        QCOMPARE(rig.surface.state.phase, GuardPhase::leftForeground);
        QCOMPARE(finished.count(), 0);
        rig.scheduler.advance(1s);
        QCOMPARE(finished.count(), 0);
        if (recordsWritten) {
            rig.releaseRecords();
            rig.settle();
            QCOMPARE(finished.count(), 1);
        } else {
            // The limit counts from the sleep's start, the leave included.
            rig.scheduler.advance(holdLeave ? 1100ms : 4100ms);
            QCOMPARE(finished.count(), 1);
            rig.releaseRecords();
        }
        rig.scheduler.advance(10s);
        QCOMPARE(finished.count(), 1);
    }

    // Coming back from a background that ended a night starts a new one under the launch argument, as
    // the launch did, and otherwise has the sleeper told; a background that ended nothing adds nothing.
    void wakingAfterTheNightEnded_data() {
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("alarming");
        QTest::addColumn<QStringList>("afterWaking");
        const QStringList restart{u"setFillMode:REAR_AMBIENT"_s, u"setTorchLevel:0.02"_s,
                                  u"setTorchEnabled:true"_s, u"start"_s};
        const int guarding = static_cast<int>(GuardPhase::guarding);
        const int stopped = static_cast<int>(GuardPhase::stopped);
        QTest::newRow("night, plain launch")
            << false << guarding << false << (back() + QStringList{u"wokeAfterSleepEndedNight:false"_s});
        QTest::newRow("night, -autoStartGuard")
            << true << guarding << false << (back() + QStringList{u"wokeAfterSleepEndedNight:true"_s} + restart);
        QTest::newRow("an alarm still ringing counts as a night")
            << true << stopped << true << (back() + QStringList{u"wokeAfterSleepEndedNight:true"_s} + restart);
        QTest::newRow("no night, plain launch") << false << stopped << false << back();
        QTest::newRow("no night, -autoStartGuard") << true << stopped << false << back();
    }
    void wakingAfterTheNightEnded() {
        QFETCH(bool, autoStart);
        QFETCH(int, phase);
        QFETCH(bool, alarming);
        SurfaceRig rig(autoStart);
        rig.surface.state.phase = static_cast<GuardPhase>(phase);
        rig.surface.state.alarming = alarming;
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList{u"leaveForeground"_s});
        rig.surface.calls.clear();
        rig.surface.state.phase = GuardPhase::leftForeground;
        rig.surface.state.alarming = false;
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.scheduler.advance(5s);
        QTEST(rig.surface.calls, "afterWaking");
        // Told once: a second sleep and waking with no night running adds nothing more.
        rig.surface.calls.clear();
        rig.surface.state.phase = GuardPhase::stopped;
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.settle();
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.scheduler.advance(5s);
        QCOMPARE(rig.surface.calls, (QStringList{u"leaveForeground"_s} + back()));
    }

    void autoStart_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("fillMode");
        QTest::addColumn<QStringList>("calls");
        const int front = static_cast<int>(FillLightMode::frontScreen);
        const int rear = static_cast<int>(FillLightMode::rearAmbient);
        const QStringList lights{u"setFillMode:REAR_AMBIENT"_s, u"setTorchLevel:0.02"_s,
                                 u"setTorchEnabled:true"_s, u"start"_s};
        QTest::newRow("idle, front screen") << static_cast<int>(GuardPhase::idle) << front << lights;
        QTest::newRow("idle, rear already")
            << static_cast<int>(GuardPhase::idle) << rear
            << QStringList{u"setTorchLevel:0.02"_s, u"setTorchEnabled:true"_s, u"start"_s};
        QTest::newRow("guarding is stopped first")
            << static_cast<int>(GuardPhase::guarding) << front << (QStringList{u"stop"_s} + lights);
        QTest::newRow("left the foreground")
            << static_cast<int>(GuardPhase::leftForeground) << front << lights;
    }
    void autoStart() {
        QFETCH(int, phase);
        QFETCH(int, fillMode);
        SurfaceRig rig(true);
        rig.surface.state.phase = static_cast<GuardPhase>(phase);
        rig.surface.state.fillMode = static_cast<FillLightMode>(fillMode);
        rig.night->launched();
        rig.scheduler.advance(1199ms);
        QCOMPARE(rig.surface.calls, QStringList());
        rig.scheduler.advance(5s);
        QTEST(rig.surface.calls, "calls");
        QCOMPARE(rig.surface.state.torchEnabled, true);
        QCOMPARE(rig.surface.state.torchLevel, 0.02);
        QCOMPARE(rig.surface.state.fillMode, FillLightMode::rearAmbient);
        // A second call starts nothing new.
        rig.night->launched();
        rig.scheduler.advance(5min);
        QTEST(rig.surface.calls, "calls");
    }

    void autoStartWaits() {
        SurfaceRig rig(true);
        rig.surface.state.phase = GuardPhase::guarding;
        rig.night->launched();
        rig.scheduler.advance(1200ms);
        QCOMPARE(rig.surface.calls, QStringList{u"stop"_s});
        rig.scheduler.advance(599ms);
        QCOMPARE(rig.surface.calls, QStringList{u"stop"_s});
        rig.scheduler.advance(1ms);
        QCOMPARE(rig.surface.count(QStringLiteral("setTorchEnabled")), 1);
        rig.scheduler.advance(399ms);
        QCOMPARE(rig.starts(), 0);
        rig.scheduler.advance(1ms);
        QCOMPARE(rig.starts(), 1);
    }

    void startPressedDuringLastWaitIsNotRepeated() {
        SurfaceRig rig(true);
        rig.night->launched();
        rig.scheduler.advance(1300ms);
        QCOMPARE(rig.surface.count(QStringLiteral("setTorchEnabled")), 1);
        rig.surface.state.phase = GuardPhase::guarding; // the user's start
        rig.surface.touch();
        rig.scheduler.advance(5min);
        QCOMPARE(rig.starts(), 0);
        QCOMPARE(rig.recorded, QStringList());
    }

    void autoStartEndsWithItsOwner() {
        SurfaceRig rig(true);
        rig.night->launched();
        rig.scheduler.advance(600ms);
        rig.night.reset();
        rig.scheduler.advance(5s);
        QCOMPARE(rig.surface.calls, QStringList());

        // Gone while an operation is awaited: nothing after it.
        SurfaceRig held(true);
        held.surface.state.phase = GuardPhase::guarding;
        held.surface.gate.hold();
        held.night->launched();
        held.scheduler.advance(1200ms);
        QCOMPARE(held.surface.calls, QStringList{u"stop"_s});
        held.night.reset();
        held.surface.gate.release();
        held.scheduler.advance(5s);
        QCOMPARE(held.surface.calls, QStringList{u"stop"_s});
    }

    void retryDelaysBackOff_data() {
        QTest::addColumn<int>("failedTries");
        QTest::addColumn<int>("seconds");
        QTest::newRow("after the first") << 1 << 2;
        QTest::newRow("second") << 2 << 5;
        QTest::newRow("third") << 3 << 10;
        QTest::newRow("fourth") << 4 << 30;
        QTest::newRow("fifth") << 5 << 60;
        QTest::newRow("much later") << 40 << 60;
    }
    void retryDelaysBackOff() {
        QFETCH(int, failedTries);
        QFETCH(int, seconds);
        QCOMPARE(NightLifecycle::retryDelay(failedTries), Scheduler::Duration(seconds * 1000));
    }

    // An automatic start at launch that leaves no night is tried again, each try recorded once, until
    // the user's stop or a night that runs (the user's own start included) ends the tries.
    void failedAutomaticStartIsTriedAgainUntil_data() {
        QTest::addColumn<int>("phase");
        QTest::newRow("the user stops") << static_cast<int>(GuardPhase::stopped);
        QTest::newRow("a night runs") << static_cast<int>(GuardPhase::guarding);
    }
    void failedAutomaticStartIsTriedAgainUntil() {
        QFETCH(int, phase);
        SurfaceRig rig(true);
        rig.surface.startGuards = false;
        rig.night->launched();
        rig.scheduler.advance(1600ms);
        QCOMPARE(rig.starts(), 1);
        rig.scheduler.advance(1999ms);
        QCOMPARE(rig.starts(), 1);
        rig.scheduler.advance(1ms);
        QCOMPARE(rig.starts(), 2);
        rig.scheduler.advance(5s);
        QCOMPARE(rig.starts(), 3);
        const L10n text(rig.surface.language());
        QCOMPARE(rig.recorded, (QStringList{text.logAutoStartRetry(2), text.logAutoStartRetry(3)}));
        rig.surface.state.phase = static_cast<GuardPhase>(phase);
        rig.surface.touch();
        rig.scheduler.advance(30min);
        QCOMPARE(rig.starts(), 3);
        QCOMPARE(rig.recorded.size(), 2);
    }

    // A sleep while the tries go on ends them; the wake starts over with the whole automatic start.
    void sleepDuringTheTriesStartsOverAtTheWake() {
        SurfaceRig rig(true);
        rig.surface.startGuards = false;
        rig.night->launched();
        rig.scheduler.advance(4s);
        QCOMPARE(rig.starts(), 2);
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.scheduler.advance(30min);
        QCOMPARE(rig.starts(), 2);
        rig.surface.calls.clear();
        rig.surface.startGuards = true;
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.scheduler.advance(5s);
        QCOMPARE(rig.surface.calls, (back() + QStringList{u"setTorchLevel:0.02"_s, u"setTorchEnabled:true"_s,
                                                          u"start"_s}));
        QCOMPARE(rig.surface.state.phase, GuardPhase::guarding);
    }

    // The camera is not back yet after a wake (a webcam that re-enumerates): the first three starts
    // fail, the fourth runs the night, and nothing is tried after it.
    void wakeFindsTheCameraLate() {
        ModelRig night(true);
        GuardRig& rig = night.rig;
        const L10n text = rig.m().l10n();
        rig.startNight();
        QCOMPARE(rig.m().phase(), GuardPhase::guarding);
        rig.advance(20s);
        const int before = night.cameraStarts();
        for (int i = 0; i < 3; ++i)
            rig.camera.startResults.pushFailure(CaptureError::noCamera());
        night.sleepAndWake();
        // The automatic start 1.6 s after the wake, then tries 2, 5 and 10 s after each failure; the
        // camera is started by nothing else (no aim preview first).
        rig.advance(18s);
        QCOMPARE(night.cameraStarts(), before + 3);
        QVERIFY(rig.m().phase() != GuardPhase::guarding);
        rig.advance(1s);
        QCOMPARE(night.cameraStarts(), before + 4);
        QCOMPARE(rig.m().phase(), GuardPhase::guarding);
        // Each try recorded once, in the session log (and so the output) and in the event file.
        const QStringList tries{text.logAutoStartRetry(2), text.logAutoStartRetry(3), text.logAutoStartRetry(4)};
        QStringList logged;
        for (const QString& line : rig.logLines()) {
            if (tries.contains(line))
                logged.append(line);
        }
        QCOMPARE(logged, tries);
        rig.advance(10min);
        QCOMPARE(night.cameraStarts(), before + 4);
        QCOMPARE(rig.m().phase(), GuardPhase::guarding);
        QStringList written;
        for (const QString& note : rig.notes(u"guard"_s)) {
            if (tries.contains(note))
                written.append(note);
        }
        QCOMPARE(written, tries);
        QVERIFY(rig.systemLog.lines.contains(tries.last()));
    }

    // The sleep waits until "Guard ended. Camera and alarm off." is on the disk, not merely queued.
    void sleepWaitsForTheNightsEndToBeWritten() {
        ModelRig night(false);
        GuardRig& rig = night.rig;
        const L10n text = rig.m().l10n();
        rig.startNight();
        rig.advance(20s);
        QSignalSpy finished(&rig.lifecycle, &AppLifecycle::backgroundWorkFinished);
        rig.holdWrites = true;
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.drainLong();
        QCOMPARE(rig.m().phase(), GuardPhase::leftForeground);
        rig.advance(1s);
        QVERIFY(!rig.notes(u"guard"_s).contains(text.logLeft()));
        QCOMPARE(finished.count(), 0);
        rig.releaseWrites();
        rig.drainLong();
        QCOMPARE(rig.notes(u"guard"_s).last(), text.logLeft());
        QCOMPARE(finished.count(), 1);
    }
};

SOMVALE_TEST(TestNightLifecycle)

#include "test_night_lifecycle.moc"
