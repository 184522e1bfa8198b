#include "platform/desktop/systemd_notifier.h"

#include "support/notify_socket.h"
#include "support/test_registry.h"

#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

namespace {

void watchEveryMicroseconds(std::int64_t usec, pid_t pid) {
    qputenv("WATCHDOG_USEC", QByteArray::number(qint64(usec)));
    qputenv("WATCHDOG_PID", QByteArray::number(qint64(pid)));
}

} // namespace

// What systemd hears from a program it runs as a notify service with a watchdog: a stand-in
// NOTIFY_SOCKET bound by the test.
class TestSystemdNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_socket = std::make_unique<NotifySocket>();
        QVERIFY(m_socket->isBound());
        qputenv("NOTIFY_SOCKET", m_socket->path());
    }
    void cleanup() {
        qunsetenv("NOTIFY_SOCKET");
        m_socket.reset();
        qunsetenv("WATCHDOG_USEC");
        qunsetenv("WATCHDOG_PID");
    }

    void readyAndStoppingAreSaidOnceEach() {
        SystemdNotifier notifier;
        QCOMPARE(notifier.pingInterval(), 0ms); // no watchdog asked for
        notifier.ready();
        notifier.ready();
        notifier.stopping();
        notifier.stopping();
        QCOMPARE(m_socket->take(), (QList<QByteArray>{"READY=1", "STOPPING=1"}));
    }

    // Pings come from the GUI thread's event loop, twice per interval: a held thread sends none, and
    // they come back when it turns again.
    void pingsFollowTheEventLoop() {
        watchEveryMicroseconds(300'000, ::getpid());
        SystemdNotifier notifier;
        QVERIFY(notifier.pingInterval() > 0ms);
        QVERIFY(notifier.pingInterval() * 2 <= 300ms);
        QList<QByteArray> pings;
        QVERIFY(QTest::qWaitFor([&] {
            pings += m_socket->take();
            return pings.size() >= 3;
        }));
        QCOMPARE(pings.count("WATCHDOG=1"), pings.size());

        // The GUI thread is held for three intervals, as by a call that never returns.
        std::this_thread::sleep_for(900ms);
        QCOMPARE(m_socket->take(), QList<QByteArray>());

        QVERIFY(QTest::qWaitFor([&] { return m_socket->take().contains("WATCHDOG=1"); }));
    }

    // A watchdog that is not this process's, or none at all, is never pinged.
    void noPingsWithoutAWatchdogForThisProcess_data() {
        QTest::addColumn<bool>("usecSet");
        QTest::addColumn<bool>("ownPid");
        QTest::newRow("no WATCHDOG_USEC") << false << true;
        QTest::newRow("the watchdog of another process") << true << false;
    }
    void noPingsWithoutAWatchdogForThisProcess() {
        QFETCH(bool, usecSet);
        QFETCH(bool, ownPid);
        if (usecSet)
            watchEveryMicroseconds(100'000, ownPid ? ::getpid() : ::getppid());
        else
            qputenv("WATCHDOG_PID", QByteArray::number(qint64(::getpid())));
        SystemdNotifier notifier;
        QCOMPARE(notifier.pingInterval(), 0ms);
        QTest::qWait(300); // a ping at half the interval would have come twice or more by now
        notifier.ready();
        QCOMPARE(m_socket->take(), (QList<QByteArray>{"READY=1"}));
    }

private:
    std::unique_ptr<NotifySocket> m_socket;
};

SOMVALE_TEST(TestSystemdNotifier)
#include "test_systemd_notifier.moc"
