/*
 * Checks that the desktop program counts as in the background when the machine goes to sleep, and
 * not because of what happens to its windows, the screen saver or the session lock. Each test
 * builds the lifecycle on a private bus beside a fake logind, drives that fake and reads the phase
 * together with the recorded phaseChanged signals. Changes cross the bus, so expected ones are
 * waited for with QTRY_ macros. Before sending a sleep signal to a running lifecycle, the tests
 * wait for its subscription, since an earlier signal would be lost.
 */
#include "platform/desktop/desktop_app_lifecycle.h"

#include "support/fake_logind.h"
#include "support/fake_screen_saver.h"
#include "support/private_dbus.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace somvale;
using namespace somvale::test;

namespace {

// What the sleeper does with the program's window, and how the screen is darkened.
enum class WindowHabit { shown, minimised, covered };
// The two kinds of lock arrive by different services: the screen saver's own fake, and logind's
// locked hint.
enum class LockHabit { none, screenSaver, sessionLocked };

using Change = std::pair<LifecyclePhase, LifecyclePhase>;

// Turns the recorded signals into pairs of old and new phase, in order, so that a whole history
// can be compared at once.
QList<Change> changes(const QSignalSpy& spy) {
    QList<Change> seen;
    for (const QList<QVariant>& arguments : spy)
        seen.append({arguments.at(0).value<LifecyclePhase>(), arguments.at(1).value<LifecyclePhase>()});
    return seen;
}

const Change toBackground{LifecyclePhase::active, LifecyclePhase::background};
const Change toActive{LifecyclePhase::background, LifecyclePhase::active};

} // namespace

// Placed after the unnamed namespace because the macro specialises a Qt template and has to stand
// at global scope. The test tables and the value() calls on recorded arguments use these types.
Q_DECLARE_METATYPE(somvale::LifecyclePhase)
Q_DECLARE_METATYPE(WindowHabit)
Q_DECLARE_METATYPE(LockHabit)

// The desktop lifecycle on a private bus, with the fake logind in place of the system bus and the fake
// screen saver on the session side: only the machine's sleep leaves the foreground.
class TestDesktopLifecycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh bus for every row, so a sleeping or locked state set in one row cannot leak into the
    // next.
    void init() {
        m_bus = std::make_unique<PrivateDBus>();
        QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
    }
    void cleanup() { m_bus.reset(); }

    // Crosses 3 window habits, 3 lock habits and 2 sleep states into 18 rows, with names such as
    // "covered, screen saver, machine awake". The expected phase depends on the sleep state alone.
    void desktopHabitsStayActiveAndSleepIsBackground_data() {
        QTest::addColumn<WindowHabit>("window");
        QTest::addColumn<LockHabit>("lock");
        QTest::addColumn<bool>("sleeping");
        QTest::addColumn<LifecyclePhase>("phase");
        const QList<std::pair<WindowHabit, const char*>> windows{{WindowHabit::shown, "shown"},
                                                                 {WindowHabit::minimised, "minimised"},
                                                                 {WindowHabit::covered, "covered"}};
        const QList<std::pair<LockHabit, const char*>> locks{{LockHabit::none, "unlocked"},
                                                             {LockHabit::screenSaver, "screen saver"},
                                                             {LockHabit::sessionLocked, "session locked"}};
        for (const auto& [window, windowName] : windows) {
            for (const auto& [lock, lockName] : locks) {
                for (const bool sleeping : {false, true}) {
                    const QByteArray name = QByteArray(windowName) + ", " + lockName +
                                            (sleeping ? ", machine sleeping" : ", machine awake");
                    QTest::newRow(name.constData())
                        << window << lock << sleeping
                        << (sleeping ? LifecyclePhase::background : LifecyclePhase::active);
                }
            }
        }
    }
    void desktopHabitsStayActiveAndSleepIsBackground() {
        QFETCH(WindowHabit, window);
        QFETCH(LockHabit, lock);
        QFETCH(bool, sleeping);
        QFETCH(LifecyclePhase, phase);

        FakeScreenSaver saver(m_bus->connect(QStringLiteral("saver")));
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        QVERIFY(saver.isRunning() && logind.isRunning());
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("system")));
        QSignalSpy spy(&lifecycle, &AppLifecycle::phaseChanged);
        // Must come before the sleep report below, which would otherwise be sent to nobody.
        waitUntilSubscribed(logind);

        QWindow main;
        main.show();
        // Stays hidden except in the covered case, where it is shown and asks for the focus.
        QWindow other;
        switch (window) {
        case WindowHabit::shown:
            break;
        case WindowHabit::minimised:
            main.showMinimized();
            // Minimising goes through the window system, so the state is awaited before the lock
            // and sleep steps follow.
            QTRY_VERIFY(main.windowStates().testFlag(Qt::WindowMinimized));
            break;
        case WindowHabit::covered:
            other.show();
            other.requestActivate();
            break;
        }
        switch (lock) {
        case LockHabit::none:
            break;
        case LockHabit::screenSaver:
            saver.setActive(true);
            break;
        case LockHabit::sessionLocked:
            logind.setLockedHint(true);
            break;
        }
        // Comes last, so the sleep is reported on top of the window and lock habits.
        if (sleeping)
            logind.setPreparingForSleep(true);

        if (phase == LifecyclePhase::background) {
            QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::background);
            // Exactly one change: the habits added none of their own before the sleep.
            QCOMPARE(changes(spy), QList<Change>{toBackground});
        } else {
            // There is no event to wait for when nothing should happen, so a fixed time has to
            // pass.
            QTest::qWait(100); // the window, screen saver and lock changes have all arrived by now
            QCOMPARE(lifecycle.phase(), LifecyclePhase::active);
            QVERIFY(spy.isEmpty());
        }
    }

    // Sleeping and waking again: one change each way, a repeated report changes nothing.
    void sleepAndWakeGoToBackgroundAndBack() {
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("system")));
        QSignalSpy spy(&lifecycle, &AppLifecycle::phaseChanged);
        waitUntilSubscribed(logind);

        logind.setPreparingForSleep(true);
        QTRY_VERIFY(lifecycle.isBackground());
        // Sent while already in the background. The wake that follows it on the same connection is
        // what the test waits for, so the repeat has been dealt with by then.
        logind.setPreparingForSleep(true);
        logind.setPreparingForSleep(false);
        QTRY_VERIFY(lifecycle.isForeground());
        logind.setPreparingForSleep(false);
        logind.setPreparingForSleep(true);
        QTRY_VERIFY(lifecycle.isBackground());
        // Five reports (true, true, false, false, true) leave three changes.
        QCOMPARE(changes(spy), (QList<Change>{toBackground, toActive, toBackground}));
    }

    void startedWhileTheMachineGoesToSleepIsBackground() {
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        // Set before the lifecycle exists, so it gets no signal about this sleep and can learn of
        // it only by asking.
        logind.setPreparingForSleep(true);
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("system")));
        // Construction does not wait for logind's answer: the phase starts as active and is
        // corrected once the reply is handled by the event loop.
        QCOMPARE(lifecycle.phase(), LifecyclePhase::active);
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::background);
    }

private:
    // The lifecycle asks for PreparingForSleep after subscribing to PrepareForSleep on the same
    // connection, so once the question has arrived the subscription is in place.
    static void waitUntilSubscribed(FakeLogind& logind) {
        // Expects exactly one Get since the fake was started, so it suits a fake that a single
        // lifecycle has questioned.
        QTRY_COMPARE(logind.manager().calls(QStringLiteral("Get")).size(), 1);
    }

    // Held by pointer so that init and cleanup can replace the bus around each test.
    std::unique_ptr<PrivateDBus> m_bus;
};

SOMVALE_TEST(TestDesktopLifecycle)
#include "test_desktop_lifecycle.moc"
