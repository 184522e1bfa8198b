#include "test_guard_model_rig.h"

#include "controller/night_lifecycle.h"

#include "platform/desktop/desktop_app_lifecycle.h"
#include "platform/desktop/sleep_inhibitor.h"
#include "support/fake_logind.h"
#include "support/fake_screen_saver.h"
#include "support/private_dbus.h"
#include "support/test_registry.h"

#include <QTest>
#include <QWindow>

using namespace somvale;
using namespace somvale::test;

// One night over the desktop's own lifecycle, on a private bus with the fake logind and screen saver:
// what a sleeper does to darken the room keeps the night's rounds going; the machine's sleep ends it.
class TestGuardModelDesktopNight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void darkenedRoomKeepsTheRoundsAndSleepEndsTheNight() {
        PrivateDBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        FakeScreenSaver saver(bus.connect(QStringLiteral("saver")));
        FakeLogind logind(bus.connect(QStringLiteral("logind")));
        QVERIFY(saver.isRunning() && logind.isRunning());
        DesktopAppLifecycle lifecycle(bus.connect(QStringLiteral("system")));
        QTRY_COMPARE(logind.manager().calls(QStringLiteral("Get")).size(), 1);

        GuardRig rig;
        GuardDependencies deps = rig.dependencies();
        deps.lifecycle = &lifecycle;
        rig.model = std::make_unique<GuardModel>(deps);
        GuardModel& model = *rig.model;
        const L10n text = model.l10n();
        QWindow window;
        window.show();

        rig.startNight();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        rig.advance(70s);
        int rounds = rig.rounds();
        QVERIFY(rounds >= 8);

        // Each habit in turn, with the rounds going on after it.
        const QList<std::function<void()>> habits{
            [&] { window.showMinimized(); },
            [&] { saver.setActive(true); },
            [&] { logind.setLockedHint(true); },
            [&] {
                logind.setLockedHint(false);
                saver.setActive(false);
                window.showNormal();
            },
        };
        for (const auto& habit : habits) {
            habit();
            QTest::qWait(50); // the bus has delivered the change
            rig.advance(30s);
            QVERIFY(rig.rounds() >= rounds + 3);
            rounds = rig.rounds();
            QCOMPARE(model.phase(), GuardPhase::guarding);
            QCOMPARE(model.liveLoops(), 1);
        }
        QVERIFY(!rig.notes(QStringLiteral("guard")).contains(text.logLeft()));
        QVERIFY(!rig.posted().contains(QStringLiteral("left-foreground")));

        // The machine goes to sleep: the loop ends by itself, and the night lifecycle's leave-foreground
        // (as it reacts to the background) ends the night and says so.
        logind.setPreparingForSleep(true);
        QTRY_VERIFY(lifecycle.isBackground());
        rig.advance(20s);
        QCOMPARE(model.liveLoops(), 0);
        const int roundsAtSleep = rig.rounds();
        QVERIFY(runTask(model.leaveForegroundAsync()).done);
        rig.drainLong();
        QCOMPARE(model.phase(), GuardPhase::leftForeground);
        QVERIFY(!rig.camera.running);
        QCOMPARE(rig.notes(QStringLiteral("guard")).last(), text.logLeft());
        QCOMPARE(rig.posted().count(QStringLiteral("left-foreground")), 1);

        // Waking is coming back, but does not restart the night.
        logind.setPreparingForSleep(false);
        QTRY_VERIFY(lifecycle.isForeground());
        model.resumeLoopIfStillGuarding();
        rig.advance(30s);
        QCOMPARE(rig.rounds(), roundsAtSleep);
        QCOMPARE(model.phase(), GuardPhase::leftForeground);
    }

    // The machine's sleep goes ahead during a night (a closed lid): logind's delay lock holds it back
    // through the whole leave, until the night's end is recorded and its notification posted and the
    // night lifecycle says it is done (as it does once the leave is written).
    void aSleepWaitsUntilTheNightsEndIsRecordedAndTold() {
        PrivateDBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        FakeLogind logind(bus.connect(QStringLiteral("logind")));
        DesktopAppLifecycle lifecycle(bus.connect(QStringLiteral("system")));
        QTRY_COMPARE(logind.manager().calls(QStringLiteral("Get")).size(), 1);

        GuardRig rig;
        SleepInhibitor sleepInhibitor(bus.connect(QStringLiteral("system-inhibit")), lifecycle, rig.idle);
        GuardDependencies deps = rig.dependencies();
        deps.lifecycle = &lifecycle;
        deps.idleInhibitor = &sleepInhibitor;
        rig.model = std::make_unique<GuardModel>(deps);
        GuardModel& model = *rig.model;
        const L10n text = model.l10n();

        rig.startNight();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        QTRY_COMPARE(logind.held(QStringLiteral("block")).size(), 2); // idle and sleep
        QTRY_COMPARE(logind.held(QStringLiteral("delay")).size(), 1);
        rig.advance(20s);

        logind.setPreparingForSleep(true);
        QTRY_VERIFY(lifecycle.isBackground());
        rig.notifier.postGate.hold();
        auto left = startTask(model.leaveForegroundAsync());
        QTRY_COMPARE(rig.notifier.postGate.waitingCount(), 1);
        // The night is over and recorded; the notification is on its way; the sleep still waits.
        QCOMPARE(rig.notes(QStringLiteral("guard")).last(), text.logLeft());
        QVERIFY(!rig.idle.isIdleTimerDisabled());
        QTRY_VERIFY(logind.held(QStringLiteral("block")).isEmpty());
        QCOMPARE(logind.held(QStringLiteral("delay")).size(), 1);
        rig.notifier.postGate.release();
        QTRY_VERIFY(left->done);
        QCOMPARE(rig.notifier.delivered.count(QStringLiteral("left-foreground")), 1);
        QCOMPARE(logind.held(QStringLiteral("delay")).size(), 1);
        lifecycle.finishedBackgroundWork();
        QTRY_VERIFY(logind.held(QStringLiteral("delay")).isEmpty());

        // Waking after the night ended holds nothing; the next night holds both locks again.
        logind.setPreparingForSleep(false);
        QTRY_VERIFY(lifecycle.isForeground());
        rig.startNight();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        QTRY_COMPARE(logind.held(QStringLiteral("block")).size() + logind.held(QStringLiteral("delay")).size(), 3);
        QCOMPARE(logind.inhibitors().size(), 6);
    }

    // The same sleep driven by the night's own lifecycle, on a disk that holds its writes: the delay
    // lock stays until "Guard ended. Camera and alarm off." is written, not merely queued.
    void theDelayLockWaitsForTheNightsEndOnTheDisk() {
        PrivateDBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        FakeLogind logind(bus.connect(QStringLiteral("logind")));
        DesktopAppLifecycle lifecycle(bus.connect(QStringLiteral("system")));
        QTRY_COMPARE(logind.manager().calls(QStringLiteral("Get")).size(), 1);

        GuardRig rig;
        SleepInhibitor sleepInhibitor(bus.connect(QStringLiteral("system-inhibit")), lifecycle, rig.idle);
        GuardDependencies deps = rig.dependencies();
        deps.lifecycle = &lifecycle;
        deps.idleInhibitor = &sleepInhibitor;
        rig.model = std::make_unique<GuardModel>(deps);
        NightLifecycle::Setup setup;
        const RecordsEnvironment records = rig.records();
        setup.afterRecords = [records](std::function<void()> job) { records.write(RecordWrite::mark, std::move(job)); };
        NightLifecycle night(*rig.model, lifecycle, rig.clock, setup);
        const L10n text = rig.model->l10n();

        rig.startNight();
        QCOMPARE(rig.model->phase(), GuardPhase::guarding);
        QTRY_COMPARE(logind.held(QStringLiteral("delay")).size(), 1);
        rig.advance(20s);

        rig.holdWrites = true;
        logind.setPreparingForSleep(true);
        QTRY_COMPARE(rig.model->phase(), GuardPhase::leftForeground);
        QTRY_COMPARE(rig.posted().count(QStringLiteral("left-foreground")), 1);
        rig.advance(2s);
        QTest::qWait(100); // the bus has delivered whatever was sent
        QCOMPARE(logind.held(QStringLiteral("delay")).size(), 1);
        QVERIFY(!rig.notes(QStringLiteral("guard")).contains(text.logLeft()));
        rig.releaseWrites();
        QTRY_VERIFY(logind.held(QStringLiteral("delay")).isEmpty());
        QCOMPARE(rig.notes(QStringLiteral("guard")).last(), text.logLeft());
    }
};

SOMVALE_TEST(TestGuardModelDesktopNight)
#include "test_guard_model_desktop_night.moc"
