#include "platform/desktop/desktop_notifier.h"
#include "platform/desktop/screen_saver_inhibitor.h"

#include "support/fake_notification_server.h"
#include "support/fake_screen_saver.h"
#include "support/private_dbus.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QTest>

#include <optional>

using namespace somvale;
using namespace somvale::test;

namespace {

template <typename T> QCoro::Task<> into(QCoro::Task<T> task, std::optional<T>& result) {
    result = co_await task;
}

int inlineResumes = 0;

// Runs one call of the notifier to its end; the answer must not be there before the event loop runs.
template <typename T> std::optional<T> finish(QCoro::Task<T> task) {
    std::optional<T> result;
    auto running = into(std::move(task), result);
    if (result)
        ++inlineResumes;
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 5000);
    return result;
}

LocalNotification note(const char* id, const char* title, const char* body,
                       NotificationUrgency urgency = NotificationUrgency::normal) {
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(body), urgency};
}

} // namespace

// The freedesktop notifier and the screen-saver inhibitor against fake services on a private bus.
class TestDesktopNotifications : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_bus = std::make_unique<PrivateDBus>();
        QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
    }
    void cleanup() {
        m_bus.reset();
        QCOMPARE(inlineResumes, 0);
    }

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
        QCOMPARE(received.size(), 3);
        QCOMPARE(received[0].appName, QStringLiteral("Somvale"));
        QCOMPARE(received[0].summary, QStringLiteral("面罩可能脱落"));
        QCOMPARE(received[0].body, QStringLiteral("Put the mask back on."));
        QCOMPARE(received[0].urgency(), 2);
        QCOMPARE(received[0].replacesId, 0u);
        QCOMPARE(received[1].urgency(), 1);
        QCOMPARE(received[1].replacesId, 0u); // another identifier is a notification of its own
        QCOMPARE(received[2].replacesId, received[0].id);
        QCOMPARE(received[2].summary, QStringLiteral("Mask may be off"));
        QCOMPARE(received[2].id, received[0].id);
    }

    void aRepeatPostedBeforeTheFirstIsAnsweredStillReplacesIt() {
        FakeNotificationServer server(m_bus->connect(QStringLiteral("server")));
        DesktopNotifier notifier(m_bus->connect(QStringLiteral("app")));
        std::optional<bool> first;
        std::optional<bool> second;
        auto a = into(notifier.post(note("mask-off", "one", "b", NotificationUrgency::critical)), first);
        auto b = into(notifier.post(note("mask-off", "two", "b", NotificationUrgency::critical)), second);
        QTRY_VERIFY(first && second);
        const QList<ReceivedNotification> received = server.notifications();
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[0].summary, QStringLiteral("one"));
        QCOMPARE(received[1].replacesId, received[0].id);
    }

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
        QVERIFY(inhibitor.isIdleTimerDisabled());
        QTRY_COMPARE(saver.activeCookies().size(), 1);
        const quint32 cookie = saver.activeCookies().first();

        inhibitor.setIdleTimerDisabled(false);
        inhibitor.setIdleTimerDisabled(false); // twice off is harmless
        QTRY_VERIFY(saver.activeCookies().isEmpty());
        const QList<QDBusMessage> releases = saver.object().calls(QStringLiteral("UnInhibit"));
        QCOMPARE(releases.size(), 1);
        QCOMPARE(releases.first().arguments().first().toUInt(), cookie);
        QCOMPARE(saver.object().calls(QStringLiteral("Inhibit")).size(), 1);
    }

    void offBeforeTheCookieArrivesStillReleases() {
        FakeScreenSaver saver(m_bus->connect(QStringLiteral("saver")));
        ScreenSaverInhibitor inhibitor(m_bus->connect(QStringLiteral("app")));
        inhibitor.setIdleTimerDisabled(true);
        inhibitor.setIdleTimerDisabled(false);
        QVERIFY(!inhibitor.isIdleTimerDisabled());
        QTRY_COMPARE(saver.object().calls(QStringLiteral("UnInhibit")).size(), 1);
        QVERIFY(saver.activeCookies().isEmpty());
    }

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
        QTest::qWait(50);
        inhibitor.setIdleTimerDisabled(false);
        inhibitor.setIdleTimerDisabled(true);
        QVERIFY(inhibitor.isIdleTimerDisabled());
        QTest::qWait(50);
    }

private:
    std::unique_ptr<PrivateDBus> m_bus;
};

SOMVALE_TEST(TestDesktopNotifications)
#include "test_desktop_notifications.moc"
