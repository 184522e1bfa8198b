#include "fake_guard_surface.h"
#include "screens/scene_reactions.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_scheduler.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace somvale;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::FakeScheduler;

namespace {

// A guard surface, a lifecycle and a virtual clock around one SceneReactions.
struct Rig {
    explicit Rig(QStringList arguments = {})
        : reactions(std::make_unique<SceneReactions>(surface, lifecycle, scheduler, std::move(arguments))) {}
    void settle() { scheduler.runDue(); }

    test::FakeGuardSurface surface;
    test::FakeAppLifecycle lifecycle;
    FakeScheduler scheduler;
    std::unique_ptr<SceneReactions> reactions;
};

QStringList withAutoStart() {
    return {QStringLiteral("somvale"), QStringLiteral("-autoStartGuard")};
}

} // namespace

// The home screen's reactions to the phase, the app's life and the launch argument.
class TestSceneReactions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initialLifecycleCallsNothing() {
        Rig rig;
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList());
    }

    void lifecycleReactionsRunLater() {
        Rig rig;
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
        // The first leave moved the fake to left-foreground, so coming back asked for the preview, and
        // said that the night had ended.
        QCOMPARE(rig.surface.calls,
                 (QStringList{u"leaveForeground"_s, u"resumeLoopIfStillGuarding"_s, u"openAimPreviewIfAllowed"_s,
                              u"wokeAfterSleepEndedNight:false"_s, u"leaveForeground"_s}));
    }

    void activeDuringNightOnlyResumes() {
        Rig rig;
        rig.lifecycle.setPhase(LifecyclePhase::inactive);
        rig.surface.state.phase = GuardPhase::guarding;
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList{u"resumeLoopIfStillGuarding"_s});
    }

    // The background (a desktop's sleep) lets the lifecycle go on only once the leave has ended.
    void backgroundWorkIsFinishedAfterTheLeave() {
        Rig rig;
        rig.surface.state.phase = GuardPhase::guarding;
        QSignalSpy finished(&rig.lifecycle, &AppLifecycle::backgroundWorkFinished);
        rig.surface.gate.hold();
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList{u"leaveForeground"_s});
        QCOMPARE(finished.count(), 0);
        rig.surface.gate.release();
        rig.settle();
        QCOMPARE(finished.count(), 1);
    }

    // Coming back from a background that ended a night starts a new one under the launch argument, as
    // the launch did, and otherwise has the sleeper told; a background that ended nothing adds nothing.
    void wakingAfterTheNightEnded_data() {
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("alarming");
        QTest::addColumn<QStringList>("afterWaking");
        const QStringList back{u"resumeLoopIfStillGuarding"_s, u"openAimPreviewIfAllowed"_s};
        const QStringList restart{u"setFillMode:REAR_AMBIENT"_s, u"setTorchLevel:0.02"_s,
                                  u"setTorchEnabled:true"_s, u"start"_s};
        const int guarding = static_cast<int>(GuardPhase::guarding);
        const int stopped = static_cast<int>(GuardPhase::stopped);
        QTest::newRow("night, plain launch")
            << false << guarding << false << (back + QStringList{u"wokeAfterSleepEndedNight:false"_s});
        QTest::newRow("night, -autoStartGuard")
            << true << guarding << false
            << (back + QStringList{u"wokeAfterSleepEndedNight:true"_s} + restart);
        QTest::newRow("an alarm still ringing counts as a night")
            << true << stopped << true << (back + QStringList{u"wokeAfterSleepEndedNight:true"_s} + restart);
        QTest::newRow("no night, plain launch") << false << stopped << false << back;
        QTest::newRow("no night, -autoStartGuard") << true << stopped << false << back;
    }
    void wakingAfterTheNightEnded() {
        QFETCH(bool, autoStart);
        QFETCH(int, phase);
        QFETCH(bool, alarming);
        Rig rig(autoStart ? withAutoStart() : QStringList());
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
        QCOMPARE(rig.surface.calls, (QStringList{u"leaveForeground"_s} + QStringList(
                                         {u"resumeLoopIfStillGuarding"_s, u"openAimPreviewIfAllowed"_s})));
    }

    void phaseReactionAsksForPreviewOutsideNights() {
        Rig rig;
        rig.reactions->homeShown();
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList{u"openAimPreviewIfAllowed"_s});
        const QList<GuardPhase> phases{GuardPhase::guarding, GuardPhase::stopped, GuardPhase::guarding,
                                       GuardPhase::leftForeground, GuardPhase::idle};
        for (GuardPhase phase : phases) {
            rig.surface.state.phase = phase;
            rig.surface.touch();
            rig.settle();
        }
        // Once at launch and after each change to stopped, left-foreground and idle; never for guarding.
        QCOMPARE(rig.surface.count(QStringLiteral("openAimPreviewIfAllowed")), 4);
        // A second showing of the home screen starts nothing new.
        rig.reactions->homeShown();
        rig.settle();
        QCOMPARE(rig.surface.count(QStringLiteral("openAimPreviewIfAllowed")), 4);
    }

    void previewRequestsNeverOverlap() {
        Rig rig;
        rig.surface.gate.hold();
        rig.reactions->homeShown();
        rig.settle();
        QCOMPARE(rig.surface.count(QStringLiteral("openAimPreviewIfAllowed")), 1);
        // Becoming active while the launch request still runs: it waits for it instead of racing it.
        rig.lifecycle.setPhase(LifecyclePhase::inactive);
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.settle();
        rig.surface.state.phase = GuardPhase::stopped;
        rig.surface.touch();
        rig.settle();
        QCOMPARE(rig.surface.count(QStringLiteral("openAimPreviewIfAllowed")), 1);
        rig.surface.gate.release();
        rig.settle();
        // The requests made meanwhile are answered by one more.
        QCOMPARE(rig.surface.count(QStringLiteral("openAimPreviewIfAllowed")), 2);
        rig.surface.gate.release();
        rig.settle();
        QCOMPARE(rig.surface.count(QStringLiteral("openAimPreviewIfAllowed")), 2);
    }

    void launchArgumentSilencesPhaseReaction() {
        Rig rig({QStringLiteral("-autoStartGuard"), QStringLiteral("somvale")});
        QVERIFY(rig.reactions->autoStart());
        rig.surface.startGuards = false;
        rig.reactions->homeShown();
        rig.settle();
        rig.surface.state.phase = GuardPhase::stopped;
        rig.surface.touch();
        rig.scheduler.advance(5s);
        QCOMPARE(rig.surface.count(QStringLiteral("openAimPreviewIfAllowed")), 0);
        // Becoming active while not guarding still asks.
        rig.lifecycle.setPhase(LifecyclePhase::inactive);
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.settle();
        QCOMPARE(rig.surface.count(QStringLiteral("openAimPreviewIfAllowed")), 1);
        // Only the exact argument counts.
        QVERIFY(!Rig({QStringLiteral("-autostartguard"), QStringLiteral("autoStartGuard")})
                     .reactions->autoStart());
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
        Rig rig(withAutoStart());
        rig.surface.state.phase = static_cast<GuardPhase>(phase);
        rig.surface.state.fillMode = static_cast<FillLightMode>(fillMode);
        rig.reactions->homeShown();
        rig.scheduler.advance(1199ms);
        QCOMPARE(rig.surface.calls, QStringList());
        rig.scheduler.advance(5s);
        QTEST(rig.surface.calls, "calls");
        QCOMPARE(rig.surface.state.torchEnabled, true);
        QCOMPARE(rig.surface.state.torchLevel, 0.02);
        QCOMPARE(rig.surface.state.fillMode, FillLightMode::rearAmbient);
    }

    void autoStartWaits() {
        Rig rig(withAutoStart());
        rig.surface.state.phase = GuardPhase::guarding;
        rig.reactions->homeShown();
        rig.scheduler.advance(1200ms);
        QCOMPARE(rig.surface.calls, QStringList{u"stop"_s});
        rig.scheduler.advance(599ms);
        QCOMPARE(rig.surface.calls, QStringList{u"stop"_s});
        rig.scheduler.advance(1ms);
        QCOMPARE(rig.surface.count(QStringLiteral("setTorchEnabled")), 1);
        rig.scheduler.advance(399ms);
        QCOMPARE(rig.surface.count(QStringLiteral("start")), 0);
        rig.scheduler.advance(1ms);
        QCOMPARE(rig.surface.count(QStringLiteral("start")), 1);
    }

    void startPressedDuringLastWaitIsNotRepeated() {
        Rig rig(withAutoStart());
        rig.reactions->homeShown();
        rig.scheduler.advance(1300ms);
        QCOMPARE(rig.surface.count(QStringLiteral("setTorchEnabled")), 1);
        rig.surface.state.phase = GuardPhase::guarding; // the user's start
        rig.surface.touch();
        rig.scheduler.advance(2s);
        QCOMPARE(rig.surface.count(QStringLiteral("start")), 0);
    }

    void autoStartEndsWithItsOwner() {
        Rig rig(withAutoStart());
        rig.reactions->homeShown();
        rig.scheduler.advance(600ms);
        rig.reactions.reset();
        rig.scheduler.advance(5s);
        QCOMPARE(rig.surface.calls, QStringList());

        // Gone while an operation is awaited: nothing after it.
        Rig held(withAutoStart());
        held.surface.state.phase = GuardPhase::guarding;
        held.surface.gate.hold();
        held.reactions->homeShown();
        held.scheduler.advance(1200ms);
        QCOMPARE(held.surface.calls, QStringList{u"stop"_s});
        held.reactions.reset();
        held.surface.gate.release();
        held.scheduler.advance(5s);
        QCOMPARE(held.surface.calls, QStringList{u"stop"_s});
    }
};

SOMVALE_TEST(TestSceneReactions)

#include "test_scene_reactions.moc"
