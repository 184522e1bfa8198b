#include "platform/desktop_app_lifecycle.h"
#include "platform/lifecycle_mapping.h"

#include "support/fake_logind.h"
#include "support/fake_screen_saver.h"
#include "support/private_dbus.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace somvale;
using namespace somvale::test;

Q_DECLARE_METATYPE(somvale::LifecyclePhase)

namespace {

using Change = std::pair<LifecyclePhase, LifecyclePhase>;

QList<Change> changes(const QSignalSpy& spy) {
    QList<Change> seen;
    for (const QList<QVariant>& arguments : spy)
        seen.append({arguments.at(0).value<LifecyclePhase>(), arguments.at(1).value<LifecyclePhase>()});
    return seen;
}

const Change toBackground{LifecyclePhase::active, LifecyclePhase::background};
const Change toActive{LifecyclePhase::background, LifecyclePhase::active};

} // namespace

// The desktop lifecycle: the mapping on its own, then the window and the two lock sources on a
// private bus (the fake logind stands on it in place of the system bus).
class TestDesktopLifecycle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mapping_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("suspended");
        QTest::addColumn<LifecyclePhase>("phase");
        const auto active = LifecyclePhase::active;
        const auto background = LifecyclePhase::background;
        QTest::newRow("shown, unlocked") << true << false << false << false << active;
        QTest::newRow("hidden") << false << false << false << false << background;
        QTest::newRow("minimised") << true << true << false << false << background;
        QTest::newRow("hidden and minimised") << false << true << false << false << background;
        QTest::newRow("shown, locked") << true << false << true << false << background;
        QTest::newRow("shown, platform suspended") << true << false << false << true << background;
        QTest::newRow("minimised, locked, suspended") << true << true << true << true << background;
        QTest::newRow("hidden, locked") << false << false << true << false << background;
    }
    void mapping() {
        QFETCH(bool, visible);
        QFETCH(bool, minimised);
        QFETCH(bool, locked);
        QFETCH(bool, suspended);
        QFETCH(LifecyclePhase, phase);
        QCOMPARE(LifecycleMapping::phaseFor({visible, minimised, locked, suspended}), phase);
    }

    void init() {
        m_bus = std::make_unique<PrivateDBus>();
        QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
    }
    void cleanup() { m_bus.reset(); }

    void screenSaverLockGoesToBackgroundAndBack() {
        FakeScreenSaver saver(m_bus->connect(QStringLiteral("saver")));
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("session")),
                                      m_bus->connect(QStringLiteral("system")));
        QSignalSpy spy(&lifecycle, &AppLifecycle::phaseChanged);
        QTRY_COMPARE(saver.object().calls(QStringLiteral("GetActive")).size(), 1);
        QCOMPARE(lifecycle.phase(), LifecyclePhase::active);

        saver.setActive(true);
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::background);
        QVERIFY(lifecycle.isBackground());
        saver.setActive(true); // no change, no signal
        saver.setActive(false);
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::active);
        QCOMPARE(changes(spy), (QList<Change>{toBackground, toActive}));
    }

    void logindLockedHintGoesToBackgroundAndBack() {
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        QVERIFY(logind.isRunning());
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("session")),
                                      m_bus->connect(QStringLiteral("system")));
        QSignalSpy spy(&lifecycle, &AppLifecycle::phaseChanged);
        // Subscribed once the session's LockedHint has been read.
        QTRY_COMPARE(logind.session().calls(QStringLiteral("Get")).size(), 1);
        QTest::qWait(20);

        logind.setLockedHint(true);
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::background);
        logind.setLockedHint(false);
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::active);
        QCOMPARE(changes(spy), (QList<Change>{toBackground, toActive}));
    }

    void aSessionLockedAtStartIsBackground() {
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        logind.setLockedHint(true);
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("session")),
                                      m_bus->connect(QStringLiteral("system")));
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::background);
    }

    void eitherLockKeepsTheBackground() {
        FakeScreenSaver saver(m_bus->connect(QStringLiteral("saver")));
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("session")),
                                      m_bus->connect(QStringLiteral("system")));
        QTRY_COMPARE(logind.session().calls(QStringLiteral("Get")).size(), 1);
        QTest::qWait(20);
        saver.setActive(true);
        logind.setLockedHint(true);
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::background);
        saver.setActive(false);
        QTest::qWait(50);
        QCOMPARE(lifecycle.phase(), LifecyclePhase::background);
        logind.setLockedHint(false);
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::active);
    }

    void windowHiddenOrMinimisedIsBackground() {
        DesktopAppLifecycle lifecycle(m_bus->connect(QStringLiteral("session")),
                                      m_bus->connect(QStringLiteral("system")));
        QSignalSpy spy(&lifecycle, &AppLifecycle::phaseChanged);
        auto window = std::make_unique<QWindow>();
        lifecycle.setWindow(window.get());
        QCOMPARE(lifecycle.phase(), LifecyclePhase::active); // starting: not shown yet
        window->show();
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(lifecycle.phase(), LifecyclePhase::active);
        window->showMinimized();
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::background);
        window->showNormal();
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::active);
        // Another window taking the focus leaves the guard active.
        QWindow other;
        other.show();
        other.requestActivate();
        QTest::qWait(20);
        QCOMPARE(lifecycle.phase(), LifecyclePhase::active);
        window->hide();
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::background);
        window.reset(); // a destroyed window no longer holds the program in the background
        QTRY_COMPARE(lifecycle.phase(), LifecyclePhase::active);
        const QList<Change> seen = changes(spy);
        QVERIFY(seen.size() >= 4);
        for (qsizetype i = 0; i < seen.size(); ++i) {
            QVERIFY(seen[i].first != seen[i].second);
            if (i > 0)
                QCOMPARE(seen[i].first, seen[i - 1].second);
        }
    }

private:
    std::unique_ptr<PrivateDBus> m_bus;
};

SOMVALE_TEST(TestDesktopLifecycle)
#include "test_desktop_lifecycle.moc"
