/*
 * Drives the notifier and the idle-timer inhibitor as D-Bus clients and checks what arrives at the
 * fake services on the other side. Each test gets a fresh bus from init(), opens a separately
 * named connection for every participant, and starts the fake before the client unless a missing
 * service is the subject. Notifier calls are coroutines: finish() and finishWithdrawal() start one
 * and spin the event loop until it ends, while tests of overlapping calls start several through
 * into() and wait for them together. Both helpers count calls that ended before the loop ran, and
 * cleanup() fails the test if there were any.
 */
#include "platform/desktop/desktop_notifier.h"
#include "platform/desktop/screen_saver_inhibitor.h"
#include "platform/desktop/window_raise.h"

#include "support/fake_notification_server.h"
#include "support/fake_screen_saver.h"
#include "support/private_dbus.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <optional>

using namespace somvale;
using namespace somvale::test;

namespace {

// Turns a coroutine's return value into a change of a local that a plain test function can poll.
// QCoro tasks start eagerly, so the body runs to its first real suspension inside this call.
// `result` is a reference and has to outlive the coroutine, not just the call.
template <typename T> QCoro::Task<> into(QCoro::Task<T> task, std::optional<T>& result) {
    result = co_await task;
}

// How many calls had already ended when into() returned. It is a counter because QCOMPARE expands
// to a bare return on failure, which does not compile in helpers that return a value; cleanup()
// does the comparing.
int inlineResumes = 0;

// Runs one call of the notifier to its end; the answer must not be there before the event loop runs.
template <typename T> std::optional<T> finish(QCoro::Task<T> task) {
    std::optional<T> result;
    auto running = into(std::move(task), result);
    if (result)
        ++inlineResumes;
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 5000);
    // Still empty after a timeout. An empty optional differs from optional(false), so the caller's
    // QCOMPARE tells a call that never answered from one that answered no.
    return result;
}

// A task without a value cannot fill an optional, so a flag marks its end. If the awaited task
// threw, the flag would stay false.
QCoro::Task<> into(QCoro::Task<> task, bool& done) {
    co_await task;
    done = true;
}

// Runs one withdrawal to its end, as finish() does; true when it ended.
bool finishWithdrawal(QCoro::Task<> task) {
    bool done = false;
    auto running = into(std::move(task), done);
    if (done)
        ++inlineResumes;
    // The wait's own verdict is the result here, so a withdrawal that hangs gives false after 5000
    // ms and callers check it with QVERIFY.
    return QTest::qWaitFor([&] { return done; }, 5000);
}

// `id` is the program's own identifier, under which a repeat replaces and a withdrawal closes; the
// server's numeric id is a different thing. Text goes through fromUtf8 because some titles are not
// ASCII.
LocalNotification note(const char* id, const char* title, const char* body,
                       NotificationUrgency urgency = NotificationUrgency::normal) {
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(body), urgency};
}

} // namespace

// The freedesktop notifier and the screen-saver inhibitor against fake services on a private bus.
class TestDesktopNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before each test function and skips that function if the check here fails,
    // so a bus that did not start is reported once, with its own error text.
    void init() {
        m_bus = std::make_unique<PrivateDBus>();
        QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
    }
    // The test's notifiers, inhibitors and fakes are locals and are already destroyed by now, so
    // the bus is the last to go.
    void cleanup() {
        m_bus.reset();
        QCOMPARE(inlineResumes, 0);
    }

    // Posts two identifiers and then the first one again. The post in between shows that the
    // server's id is remembered per identifier and not just for the latest post.
    void postsReachTheServerAndRepeatsReplace() {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        QVERIFY(server.isRunning());
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));

        QCOMPARE(finish(notifier.post(note("mask-off", "面罩可能脱落", "Put the mask back on.",
                                           NotificationUrgency::critical))),
                 std::optional<bool>(true));
        QCOMPARE(finish(notifier.post(note("left-foreground", "Somvale stopped", "Come back."))),
                 std::optional<bool>(true));
        QCOMPARE(finish(notifier.post(
                     note("mask-off", "Mask may be off", "Again.", NotificationUrgency::critical))),
                 std::optional<bool>(true));

        const QList<ReceivedNotification> received = server.notifications();
        // The fake lists the calls it received, not what is on screen, so the replacing post
        // counts as a third entry.
        QCOMPARE(received.size(), 3);
        QCOMPARE(received[0].appName, QStringLiteral("Somvale"));
        QCOMPARE(received[0].summary, QStringLiteral("面罩可能脱落"));
        QCOMPARE(received[0].body, QStringLiteral("Put the mask back on."));
        // Urgency travels as a number in the hints: critical arrives as 2, normal as 1.
        QCOMPARE(received[0].urgency(), 2);
        // In the notification protocol a replaces id of 0 asks for a new notification.
        QCOMPARE(received[0].replacesId, 0u);
        QCOMPARE(received[1].urgency(), 1);
        // A critical one stays until it is read or withdrawn; the server times out the others.
        QCOMPARE(received[0].expireTimeout, 0);
        QCOMPARE(received[1].expireTimeout, -1);
        QCOMPARE(received[1].replacesId, 0u); // another identifier is a notification of its own
        QCOMPARE(received[2].replacesId, received[0].id);
        QCOMPARE(received[2].summary, QStringLiteral("Mask may be off"));
        // A replacement keeps its number, so the id learned from the first post still fits for
        // later replacing or closing.
        QCOMPARE(received[2].id, received[0].id);
    }

    // Notification centres show the program's icon and group its notifications with its desktop entry.
    void everyNotificationNamesTheDesktopEntryAndItsIcon() {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        QVERIFY(server.isRunning());
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        QCOMPARE(finish(notifier.post(note("mask-off", "Mask may be off", "Put the mask back on.",
                                           NotificationUrgency::critical))),
                 std::optional<bool>(true));
        QCOMPARE(finish(notifier.post(note("left-foreground", "Somvale stopped", "Come back."))),
                 std::optional<bool>(true));
        const QList<ReceivedNotification> received = server.notifications();
        QCOMPARE(received.size(), 2);
        for (const ReceivedNotification& one : received) {
            QCOMPARE(one.appIcon, QStringLiteral("org.somvale.Somvale"));
            // A missing hint would give an invalid QVariant, whose toString() is empty, so absence
            // fails here as well as a wrong name.
            QCOMPARE(one.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.somvale.Somvale"));
        }
    }

    // Both posts start before the event loop runs, so the server's id for the first is unknown
    // when the second is made. The second can carry that id only if the notifier holds it back
    // until the first is answered.
    void aRepeatPostedBeforeTheFirstIsAnsweredStillReplacesIt() {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        std::optional<bool> first;
        std::optional<bool> second;
        auto a = into(notifier.post(note("mask-off", "one", "b", NotificationUrgency::critical)), first);
        auto b = into(notifier.post(note("mask-off", "two", "b", NotificationUrgency::critical)), second);
        // This waits for both answers to exist; it does not look at whether they are true or
        // false.
        QTRY_VERIFY(first && second);
        const QList<ReceivedNotification> received = server.notifications();
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[0].summary, QStringLiteral("one"));
        QCOMPARE(received[1].replacesId, received[0].id);
    }

    // A withdrawal closes the identifier's notification, and the next post of it is a new one.
    void withdrawalClosesTheNotificationOfItsIdentifier() {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        QCOMPARE(finish(notifier.post(note("mask-off", "Mask may be off", "b", NotificationUrgency::critical))),
                 std::optional<bool>(true));
        QCOMPARE(finish(notifier.post(note("left-foreground", "Guard ended", "b"))), std::optional<bool>(true));
        const quint32 alarm = server.notifications().at(0).id;
        const quint32 left = server.notifications().at(1).id;

        QVERIFY(finishWithdrawal(notifier.withdraw(QStringLiteral("mask-off"))));
        // One close call, carrying the server's number for "mask-off"; the other notification
        // stays on show.
        QCOMPARE(server.closeCalls(), QList<quint32>{alarm});
        QCOMPARE(server.shown(), QList<quint32>{left});
        // Twice, or one never posted: nothing more is closed.
        QVERIFY(finishWithdrawal(notifier.withdraw(QStringLiteral("mask-off"))));
        QVERIFY(finishWithdrawal(notifier.withdraw(QStringLiteral("long-wear"))));
        QCOMPARE(server.closeCalls(), QList<quint32>{alarm});

        QCOMPARE(finish(notifier.post(note("mask-off", "Mask may be off", "c", NotificationUrgency::critical))),
                 std::optional<bool>(true));
        // Zero shows that withdrawing also forgot the remembered id. Otherwise this post would ask
        // to replace a notification that is already closed.
        QCOMPARE(server.notifications().last().replacesId, 0u);
        // The untouched "left-foreground" and the new "mask-off".
        QCOMPARE(server.shown().size(), 2);
    }

    // Calls of one identifier keep their order: a withdrawal waits for the post on its way, and a post
    // made after it is not taken away.
    void withdrawalKeepsItsPlaceAmongThePosts() {
        // Post, withdraw and post are all started before the loop runs. The close call needs the
        // id from the first post's answer, so the withdrawal must wait for it, and the second post
        // must wait in turn, or it would carry the first one's id instead of 0.
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        std::optional<bool> first;
        std::optional<bool> second;
        bool withdrawn = false;
        auto a = into(notifier.post(note("mask-off", "one", "b", NotificationUrgency::critical)), first);
        auto w = into(notifier.withdraw(QStringLiteral("mask-off")), withdrawn);
        auto b = into(notifier.post(note("mask-off", "two", "b", NotificationUrgency::critical)), second);
        QTRY_VERIFY(first && withdrawn && second);
        const QList<ReceivedNotification> received = server.notifications();
        QCOMPARE(received.size(), 2);
        QCOMPARE(server.closeCalls(), QList<quint32>{received[0].id});
        QCOMPARE(received[1].replacesId, 0u);
        // Only "two" is left on show, so the withdrawal took away the post before it and not the
        // one after.
        QCOMPARE(server.shown(), QList<quint32>{received[1].id});
    }

    // Opening one of our notifications asks for the window; another program's, or another action,
    // does not. Every notification offers the default action.
    void openingOurNotificationRaisesTheWindow() {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        QWindow window;
        window.show();
        // The window starts minimised, and a second window takes the focus below, so both the
        // restoring and the focusing checked later are real changes.
        window.showMinimized();
        QTRY_VERIFY(window.windowStates().testFlag(Qt::WindowMinimized));
        QWindow other;
        other.show();
        other.requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
        raiseWindowOnOpen(notifier, window);
        QSignalSpy opened(&notifier, &DesktopNotifier::openRequested);

        QCOMPARE(finish(notifier.post(note("mask-off", "Mask may be off", "b", NotificationUrgency::critical))),
                 std::optional<bool>(true));
        const ReceivedNotification posted = server.notifications().first();
        // Actions are a flat list of pairs, key then label: "default" is the key the server sends
        // back, "Somvale" the label.
        QCOMPARE(posted.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Somvale")}));

        // The fake can signal any number; this one was never handed to the notifier.
        server.invokeAction(posted.id + 7, QStringLiteral("default")); // another program's
        server.invokeAction(posted.id, QStringLiteral("reply"));
        server.invokeAction(posted.id, QStringLiteral("default"));
        // Signals arrive in the order they were sent: the first two were passed over.
        QTRY_COMPARE(opened.count(), 1);
        QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
        QVERIFY(!window.windowStates().testFlag(Qt::WindowMinimized));

        // A withdrawn notification is no longer ours to open.
        QVERIFY(finishWithdrawal(notifier.withdraw(QStringLiteral("mask-off"))));
        server.invokeAction(posted.id, QStringLiteral("default"));
        QCOMPARE(finish(notifier.post(note("guard-failed", "t", "b"))), std::optional<bool>(true));
        server.invokeAction(server.notifications().last().id, QStringLiteral("default"));
        QTRY_COMPARE(opened.count(), 2);
    }

    // Being allowed to notify is judged by whether a server answers;
    // noServerFailsQuietlyWithTheErrorText() is the opposite case.
    void aServerThatAnswersAllowsNotifications() {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        QCOMPARE(finish(notifier.authorizationStatus()),
                 std::optional<NotificationAuthorization>(NotificationAuthorization::authorized));
        const auto answer = finish(notifier.requestAuthorization());
        QVERIFY(answer);
        QVERIFY(answer->allowed);
        QVERIFY(!answer->error);
    }

    // Nothing owns the service name on this bus. Each call must still end with an answer, so a
    // caller that awaits it is not left hanging.
    void noServerFailsQuietlyWithTheErrorText() {
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        QCOMPARE(finish(notifier.post(note("guard-failed", "t", "b"))), std::optional<bool>(false));
        QCOMPARE(finish(notifier.authorizationStatus()),
                 std::optional<NotificationAuthorization>(NotificationAuthorization::denied));
        const auto answer = finish(notifier.requestAuthorization());
        QVERIFY(answer);
        QVERIFY(!answer->allowed);
        // The bus's own description of the missing service, as the user will read it.
        QVERIFY2(answer->error && answer->error->contains(QStringLiteral("org.freedesktop.Notifications")),
                 qPrintable(answer->error.value_or(QStringLiteral("<none>"))));
    }

    // A server that starts after the program, and again after it ended: told each time, through the
    // event queue, and a post then reaches it. Another name taken on the bus tells nothing.
    void aServerThatComesLateIsTold() {
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        int appeared = 0;
        notifier.setServerAppeared([&appeared] { ++appeared; });
        QCOMPARE(finish(notifier.post(note("mask-off", "t", "b"))), std::optional<bool>(false));
        {
            QDBusConnection other = m_bus->connect(QStringLiteral("other"));
            QVERIFY(other.registerService(QStringLiteral("org.example.Unrelated")));
            // An absence cannot be polled for, so a fixed wait gives a wrong report time to arrive
            // before the count is checked.
            QTest::qWait(200);
            QCOMPARE(appeared, 0);
        }
        // `late` is destroyed at the end of each pass, so the second pass is a restart under the
        // same service name. The count must be 1 in the first pass and 2 in the second.
        for (int server = 1; server <= 2; ++server) {
            FakeNotificationServer late(m_bus->connect(QStringLiteral("server%1").arg(server)));
            QVERIFY(late.isRunning());
            QTRY_COMPARE_WITH_TIMEOUT(appeared, server, 10000);
            QCOMPARE(finish(notifier.post(note("mask-off", "t", "b"))), std::optional<bool>(true));
            // The post that failed before any server was there is not sent again later: this fake
            // sees just the one made in this pass.
            QCOMPARE(late.notifications().size(), 1);
        }
    }

    // Two ways to fail: a running server that replies with an error, then a bus that stops while
    // the connections are open. Both end in false.
    void refusedOrLostPostsReportFalse() {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        server.refuseWith(QStringLiteral("org.freedesktop.Notifications.Error.Refused"));
        QCOMPARE(finish(notifier.post(note("long-wear", "t", "b"))), std::optional<bool>(false));
        m_bus->stop();
        QCOMPARE(finish(notifier.post(note("long-wear", "t", "b"))), std::optional<bool>(false));
        const auto answer = finish(notifier.requestAuthorization());
        QVERIFY(answer && answer->error && !answer->error->isEmpty());
    }

    void inhibitAndReleaseWithTheSameCookie() {
        FakeScreenSaver saver(m_bus->connect(QStringLiteral("saver")));
        QVERIFY(saver.isRunning());
        ScreenSaverInhibitor inhibitor(m_bus->connect(QStringLiteral("app")));

        inhibitor.setIdleTimerDisabled(true);
        inhibitor.setIdleTimerDisabled(true); // already on: no second inhibit
        // The getter tells what was asked for, not what was granted: it is true before the event
        // loop has brought back a cookie.
        QVERIFY(inhibitor.isIdleTimerDisabled());
        QTRY_COMPARE(saver.activeCookies().size(), 1);
        const quint32 cookie = saver.activeCookies().first();

        inhibitor.setIdleTimerDisabled(false);
        inhibitor.setIdleTimerDisabled(false); // twice off is harmless
        QTRY_VERIFY(saver.activeCookies().isEmpty());
        const QList<QDBusMessage> releases = saver.object().calls(QStringLiteral("UnInhibit"));
        QCOMPARE(releases.size(), 1);
        // The service identifies an inhibit by its cookie, so the release has to return the very
        // number that was handed out.
        QCOMPARE(releases.first().arguments().first().toUInt(), cookie);
        QCOMPARE(saver.object().calls(QStringLiteral("Inhibit")).size(), 1);
    }

    // Off follows on before the loop runs, so there is no cookie to release with yet. The release
    // has to be sent once the cookie arrives; dropping it would leave the screen inhibited with
    // nobody to lift it.
    void offBeforeTheCookieArrivesStillReleases() {
        FakeScreenSaver saver(m_bus->connect(QStringLiteral("saver")));
        ScreenSaverInhibitor inhibitor(m_bus->connect(QStringLiteral("app")));
        inhibitor.setIdleTimerDisabled(true);
        inhibitor.setIdleTimerDisabled(false);
        QVERIFY(!inhibitor.isIdleTimerDisabled());
        QTRY_COMPARE(saver.object().calls(QStringLiteral("UnInhibit")).size(), 1);
        QVERIFY(saver.activeCookies().isEmpty());
    }

    // The inner scope ends the inhibitor while it still holds a cookie. The fake lives outside
    // that scope, so it is there to receive the release.
    void destructionReleasesTheInhibit() {
        FakeScreenSaver saver(m_bus->connect(QStringLiteral("saver")));
        {
            ScreenSaverInhibitor inhibitor(m_bus->connect(QStringLiteral("app")));
            inhibitor.setIdleTimerDisabled(true);
            QTRY_COMPARE(saver.activeCookies().size(), 1);
        }
        QTRY_VERIFY(saver.activeCookies().isEmpty());
    }

    void noScreenSaverIsHarmless() {
        ScreenSaverInhibitor inhibitor(m_bus->connect(QStringLiteral("app")));
        inhibitor.setIdleTimerDisabled(true);
        // Leaves time for the error reply to the first request, so that switching off and on again
        // happens after a failure and not during a pending call.
        QTest::qWait(50);
        inhibitor.setIdleTimerDisabled(false);
        inhibitor.setIdleTimerDisabled(true);
        QVERIFY(inhibitor.isIdleTimerDisabled());
        QTest::qWait(50);
    }

private:
    // Replaced for every test by init() and emptied by cleanup().
    std::unique_ptr<PrivateDBus> m_bus;
};

SOMVALE_TEST(TestDesktopNotifications)
#include "test_desktop_notifications.moc"
