#include "fake_guard_surface.h"
#include "screens/scene_reactions.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_scheduler.h"
#include "support/test_registry.h"

#include <QTest>

#include <memory>

using namespace somvale;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::FakeScheduler;

namespace {

// A guard surface and a lifecycle around one SceneReactions.
struct Rig {
    explicit Rig(bool autoStart = false)
        : reactions(std::make_unique<SceneReactions>(surface, lifecycle, autoStart)) {}
    void settle() { FakeScheduler::drainEvents(); }

    test::FakeGuardSurface surface;
    test::FakeAppLifecycle lifecycle;
    std::unique_ptr<SceneReactions> reactions;
};

} // namespace

// The home screen's aim-preview requests. The night's own life (sleep, waking, the launch argument)
// is the controller's, and tested there.
class TestSceneReactions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initialLifecycleCallsNothing() {
        Rig rig;
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList());
    }

    // Only the preview is asked for, outside a night, after the call that caused it; sleep and waking
    // are not the screens' to handle.
    void becomingActiveAsksForThePreviewOutsideNights() {
        Rig rig;
        rig.surface.state.phase = GuardPhase::guarding;
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.settle();
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList());
        rig.surface.state.phase = GuardPhase::leftForeground;
        rig.lifecycle.setPhase(LifecyclePhase::inactive);
        rig.settle();
        rig.lifecycle.setPhase(LifecyclePhase::active);
        // Never inside the signal that caused it.
        QCOMPARE(rig.surface.calls, QStringList());
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList{u"openAimPreviewIfAllowed"_s});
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

    // Under the launch argument the night starts by itself, on the camera the preview would take: the
    // screens never ask for the preview, neither on a phase change nor on becoming active (a wake).
    void launchArgumentSilencesThePreview() {
        Rig rig(true);
        QVERIFY(rig.reactions->autoStart());
        rig.reactions->homeShown();
        rig.settle();
        rig.surface.state.phase = GuardPhase::stopped;
        rig.surface.touch();
        rig.settle();
        rig.lifecycle.setPhase(LifecyclePhase::background);
        rig.settle();
        rig.surface.state.phase = GuardPhase::leftForeground;
        rig.lifecycle.setPhase(LifecyclePhase::active);
        rig.settle();
        QCOMPARE(rig.surface.calls, QStringList());
    }
};

SOMVALE_TEST(TestSceneReactions)

#include "test_scene_reactions.moc"
