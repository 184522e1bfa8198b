#include "platform/desktop/desktop_app_lifecycle.h"
#include "platform/desktop/sleep_inhibitor.h"

#include "support/fake_idle_inhibitor.h"
#include "support/fake_logind.h"
#include "support/private_dbus.h"
#include "support/test_registry.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace somvale;
using namespace somvale::test;

namespace {

const QString block = QStringLiteral("block");
const QString delay = QStringLiteral("delay");

QStringList whats(const QList<FakeInhibitor>& locks) {
    QStringList names;
    for (const FakeInhibitor& lock : locks)
        names.append(lock.what);
    names.sort();
    return names;
}

// The fake logind on a private bus standing in for the system bus, the desktop lifecycle over it and
// the sleep inhibitor around a fake screen inhibitor.
struct SleepRig {
    explicit SleepRig(PrivateDBus& bus)
        : logind(bus.connect(QStringLiteral("logind")))
        , lifecycle(bus.connect(QStringLiteral("system")))
        , inhibitor(bus.connect(QStringLiteral("system-inhibit")), lifecycle, screen) {
        // The lifecycle subscribes to PrepareForSleep before it asks for PreparingForSleep.
        (void)QTest::qWaitFor([this] { return !logind.manager().calls(QStringLiteral("Get")).isEmpty(); });
    }
    [[nodiscard]] int asked(const QString& mode) const {
        int count = 0;
        for (const FakeInhibitor& lock : logind.inhibitors())
            count += lock.mode == mode ? 1 : 0;
        return count;
    }
    void sleep(bool sleeping) {
        logind.setPreparingForSleep(sleeping);
        QVERIFY(QTest::qWaitFor([&] { return lifecycle.isBackground() == sleeping; }));
    }

    FakeLogind logind;
    DesktopAppLifecycle lifecycle;
    FakeIdleInhibitor screen;
    SleepInhibitor inhibitor;
};

} // namespace

// The night's hold on the machine's sleep: logind's locks on a private bus with the fake logind.
class TestDesktopSleep : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_bus = std::make_unique<PrivateDBus>();
        QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
    }
    void cleanup() { m_bus.reset(); }

    void aNightHoldsItsLocksWithTheScreenAndLetsThemGo() {
        SleepRig rig(*m_bus);
        QVERIFY(rig.logind.isRunning());
        rig.inhibitor.setIdleTimerDisabled(true);
        rig.inhibitor.setIdleTimerDisabled(true); // already held: nothing more is asked
        QVERIFY(rig.inhibitor.isIdleTimerDisabled());
        QTRY_COMPARE(rig.logind.held(block).size(), 2);
        QTRY_COMPARE(rig.logind.held(delay).size(), 1);
        // Idle and sleep are blocked by locks of their own, so that a refusal of one costs nothing else.
        QCOMPARE(whats(rig.logind.held(block)), (QStringList{QStringLiteral("idle"), QStringLiteral("sleep")}));
        for (const FakeInhibitor& blocking : rig.logind.held(block)) {
            QCOMPARE(blocking.who, QStringLiteral("Somvale"));
            QCOMPARE(blocking.why, SleepInhibitor::reason);
        }
        QCOMPARE(rig.logind.held(delay).first().what, QStringLiteral("sleep"));
        QCOMPARE(rig.logind.inhibitors().size(), 3);

        rig.inhibitor.setIdleTimerDisabled(false);
        rig.inhibitor.setIdleTimerDisabled(false);
        QVERIFY(!rig.inhibitor.isIdleTimerDisabled());
        QTRY_VERIFY(rig.logind.held(block).isEmpty() && rig.logind.held(delay).isEmpty());
        // The screen's inhibitor follows every call.
        QCOMPARE(rig.screen.calls, (QList<bool>{true, true, false, false}));
    }

    void aNightEndedBeforeLogindAnswersHoldsNothing() {
        SleepRig rig(*m_bus);
        rig.inhibitor.setIdleTimerDisabled(true);
        rig.inhibitor.setIdleTimerDisabled(false);
        QTRY_COMPARE(rig.logind.inhibitors().size(), 3);
        QTRY_VERIFY(rig.logind.held(block).isEmpty() && rig.logind.held(delay).isEmpty());
    }

    void destructionLetsTheLocksGo() {
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        FakeIdleInhibitor screen;
        {
            DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("system")));
            SleepInhibitor inhibitor(m_bus->connect(QStringLiteral("system-inhibit")), lifecycle, screen);
            inhibitor.setIdleTimerDisabled(true);
            QTRY_COMPARE(logind.held(block).size() + logind.held(delay).size(), 3);
        }
        QTRY_VERIFY(logind.held(block).isEmpty() && logind.held(delay).isEmpty());
    }

    // A sleep that goes ahead during a night: the night ends (the idle timer back on) while the delay
    // lock stays, until the program says the night's end is recorded and told.
    void aSleepWaitsForTheNightsEndToBeTold() {
        SleepRig rig(*m_bus);
        rig.inhibitor.setIdleTimerDisabled(true);
        QTRY_COMPARE(rig.logind.held(delay).size(), 1);
        rig.sleep(true);
        rig.inhibitor.setIdleTimerDisabled(false);
        QTRY_VERIFY(rig.logind.held(block).isEmpty());
        QCOMPARE(rig.logind.held(delay).size(), 1);
        rig.lifecycle.finishedBackgroundWork();
        QTRY_VERIFY(rig.logind.held(delay).isEmpty());

        // Waking with no night: no lock is taken again.
        rig.sleep(false);
        QTest::qWait(50); // a request would have reached the fake by now
        QCOMPARE(rig.asked(delay), 1);
        QCOMPARE(rig.asked(block), 2);
    }

    // A night that is still on after waking (or a new one) has a fresh delay lock for the next sleep.
    void wakingDuringANightTakesAFreshDelayLock() {
        SleepRig rig(*m_bus);
        rig.inhibitor.setIdleTimerDisabled(true);
        QTRY_COMPARE(rig.logind.held(delay).size(), 1);
        rig.sleep(true);
        rig.lifecycle.finishedBackgroundWork();
        QTRY_VERIFY(rig.logind.held(delay).isEmpty());
        QCOMPARE(rig.logind.held(block).size(), 2);
        rig.sleep(false);
        QTRY_COMPARE(rig.logind.held(delay).size(), 1);
        QCOMPARE(rig.asked(delay), 2);

        // The night ends later, and the next one starts while the machine is awake: both locks again.
        rig.inhibitor.setIdleTimerDisabled(false);
        QTRY_VERIFY(rig.logind.held(delay).isEmpty() && rig.logind.held(block).isEmpty());
        rig.inhibitor.setIdleTimerDisabled(true);
        QTRY_COMPARE(rig.logind.held(delay).size() + rig.logind.held(block).size(), 3);
    }

    // Without logind's locks the night goes on, the screen's inhibit included, after one warning.
    void withoutLogindTheNightRunsAfterOneWarning_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no system bus") << QStringLiteral("no bus");
        QTest::newRow("no logind on it") << QStringLiteral("no logind");
    }
    void withoutLogindTheNightRunsAfterOneWarning() {
        QFETCH(QString, situation);
        const QDBusConnection systemBus =
            situation == QStringLiteral("no bus")
                ? QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/somvale-bus"),
                                                QStringLiteral("somvale-test-no-bus"))
                : m_bus->connect(QStringLiteral("system"));
        DesktopAppLifecycle lifecycle(systemBus);
        FakeIdleInhibitor screen;
        SleepInhibitor inhibitor(systemBus, lifecycle, screen);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot keep the machine awake")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("cannot keep the machine awake")));
        for (const bool disabled : {true, false, true, false, true}) {
            inhibitor.setIdleTimerDisabled(disabled);
            QTest::qWait(100); // every answer (an error) has arrived by now
        }
        QVERIFY(inhibitor.isIdleTimerDisabled());
        QCOMPARE(screen.calls, (QList<bool>{true, false, true, false, true}));
        if (situation == QStringLiteral("no bus"))
            QDBusConnection::disconnectFromBus(QStringLiteral("somvale-test-no-bus"));
    }

    // logind refuses some of the locks (its policy): each refused one is named once, with logind's reason
    // and what is then not held off, and the others are held all the same. A lingering user unit has no
    // login session, and polkit refuses it only the blocking sleep lock by default.
    void aRefusedLockIsNamedOnceAndCostsNoOther_data() {
        QTest::addColumn<QStringList>("refused");    // "what/mode"
        QTest::addColumn<QStringList>("stillHeld");  // "what/mode", in the order asked
        QTest::addColumn<QStringList>("warnings");   // one pattern per line said
        const QString idleWarning = QStringLiteral("refused to hold off the idle sleep .*AccessDenied");
        const QString sleepWarning = QStringLiteral(
            "refused to block a suspend .*AccessDenied.*org\\.freedesktop\\.login1\\.inhibit-block-sleep");
        const QString delayWarning = QStringLiteral("refused to delay a sleep .*AccessDenied");
        QTest::newRow("the blocking sleep lock, as for a process without a session")
            << QStringList{QStringLiteral("sleep/block")}
            << QStringList{QStringLiteral("idle/block"), QStringLiteral("sleep/delay")} << QStringList{sleepWarning};
        QTest::newRow("the idle lock") << QStringList{QStringLiteral("idle/block")}
                                       << QStringList{QStringLiteral("sleep/block"), QStringLiteral("sleep/delay")}
                                       << QStringList{idleWarning};
        QTest::newRow("every lock")
            << QStringList{QStringLiteral("idle/block"), QStringLiteral("sleep/block"), QStringLiteral("sleep/delay")}
            << QStringList{} << QStringList{idleWarning, sleepWarning, delayWarning};
    }
    void aRefusedLockIsNamedOnceAndCostsNoOther() {
        QFETCH(QStringList, refused);
        QFETCH(QStringList, stillHeld);
        QFETCH(QStringList, warnings);
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        for (const QString& kind : refused)
            logind.refuseInhibitOf(kind.section(QLatin1Char('/'), 0, 0), kind.section(QLatin1Char('/'), 1));
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("system")));
        FakeIdleInhibitor screen;
        SleepInhibitor inhibitor(m_bus->connect(QStringLiteral("system-inhibit")), lifecycle, screen);

        for (const QString& pattern : warnings)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(pattern));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("logind refused|cannot keep the machine awake")));
        // Three nights: each asks again, and nothing is said twice.
        for (int night = 0; night < 3; ++night) {
            inhibitor.setIdleTimerDisabled(true);
            QTRY_COMPARE(logind.held(block).size() + logind.held(delay).size(), stillHeld.size());
            QTest::qWait(100); // every refusal has arrived by now
            QStringList held;
            for (const FakeInhibitor& lock : logind.inhibitors())
                if (lock.held)
                    held.append(lock.what + QLatin1Char('/') + lock.mode);
            QCOMPARE(held, stillHeld);
            inhibitor.setIdleTimerDisabled(false);
            QTRY_VERIFY(logind.held(block).isEmpty() && logind.held(delay).isEmpty());
        }
        QCOMPARE(screen.calls, (QList<bool>{true, false, true, false, true, false}));
    }

private:
    std::unique_ptr<PrivateDBus> m_bus;
};

SOMVALE_TEST(TestDesktopSleep)
#include "test_desktop_sleep.moc"
