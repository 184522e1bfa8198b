/*
 * Checks that the fakes answer the way asynchronous platform services do, so tests built on them
 * meet realistic ordering. Small coroutines start one request each and put its result into an
 * optional owned by the test, which stays empty until the answer arrives. With a gate held, a test
 * can start calls, change the prepared outcome and then release, and the event loop must turn
 * before results show. The last test needs no gate, since it counts signals right after the
 * setters.
 */
#include "support/call_gate.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_notifier.h"
#include "support/fake_permissions.h"
#include "support/fake_screen_brightness.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

// The coroutine frame keeps references to both objects, so the fake and the optional must outlive
// the task. QCoro starts the body at the call, so the request is already made when this returns
// its task.
QCoro::Task<> requestInto(Permissions& permissions, CaptureMedia media, std::optional<bool>& answer) {
    auto request = permissions.requestAccess(media);
    answer = co_await request;
}

// The notification is taken by value: the frame needs its own copy after the braced temporary in
// the caller is gone.
QCoro::Task<> postInto(Notifier& notifier, LocalNotification notification, std::optional<bool>& accepted) {
    auto posting = notifier.post(notification);
    accepted = co_await posting;
}

QCoro::Task<> askInto(Notifier& notifier, std::optional<NotificationPermissionAnswer>& answer) {
    auto asking = notifier.requestAuthorization();
    answer = co_await asking;
}

} // namespace

// The fakes the controller and screen tests build on: they answer through the event queue, hold
// answers until released, and record every call.
class TestPlatformFakes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openGateResumesOnALaterTurnOnly() {
        FakePermissions permissions;
        std::optional<bool> answer;
        auto task = requestInto(permissions, CaptureMedia::camera, answer);
        QVERIFY(!answer); // never inline
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
        // The camera status was left at its default, which grants access without a prompt. A
        // notDetermined medium, as in the next test, does record one.
        QCOMPARE(permissions.prompts.size(), 0u);
    }

    void heldPromptsAllGetTheAnswerSetAtRelease() {
        FakePermissions permissions;
        permissions.set(CaptureMedia::microphone, PermissionStatus::notDetermined);
        permissions.microphoneGate.hold();
        std::optional<bool> first;
        std::optional<bool> second;
        auto a = requestInto(permissions, CaptureMedia::microphone, first);
        auto b = requestInto(permissions, CaptureMedia::microphone, second);
        // Gives a wrongly queued answer time to arrive. Without this wait the check below would
        // pass merely because answers never come inline.
        QTest::qWait(20);
        QVERIFY(!first && !second);
        QCOMPARE(permissions.microphoneGate.waitingCount(), 2);
        // Changed after both calls are waiting: two false results show that the answer is read at
        // release, not when the request was made.
        permissions.promptAnswer[CaptureMedia::microphone] = false;
        permissions.microphoneGate.release();
        QTRY_VERIFY(first && second);
        QCOMPARE(*first, false);
        QCOMPARE(*second, false);
        QCOMPARE(permissions.status(CaptureMedia::microphone), PermissionStatus::denied);
        QCOMPARE(permissions.prompts.size(), 2u);
    }

    void notifierRecordsPostsAndFails() {
        FakeNotifier notifier;
        notifier.postGate.hold();
        std::optional<bool> accepted;
        auto task = postInto(notifier,
                             {QStringLiteral("mask-off"), QStringLiteral("t"), QStringLiteral("b"),
                              NotificationUrgency::critical},
                             accepted);
        QCOMPARE(notifier.posts.size(), 1u);
        QCOMPARE(notifier.pendingCalls, 1);
        // Set while the post is already recorded and waiting, so the outcome too is decided at
        // release.
        notifier.postFails = true;
        notifier.postGate.release();
        QTRY_VERIFY(accepted.has_value());
        QCOMPARE(*accepted, false);
        QVERIFY(notifier.delivered.isEmpty());

        notifier.requestError = QStringLiteral("no server");
        std::optional<NotificationPermissionAnswer> answer;
        auto asking = askInto(notifier, answer);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->error.value_or(QString()), QStringLiteral("no server"));
    }

    void lifecycleAndBrightnessSignalChangesOnly() {
        FakeAppLifecycle lifecycle;
        QSignalSpy spy(&lifecycle, &AppLifecycle::phaseChanged);
        lifecycle.setPhase(LifecyclePhase::active);
        lifecycle.setPhase(LifecyclePhase::background);
        QCOMPARE(spy.count(), 1);
        QVERIFY(lifecycle.isBackground());

        FakeScreenBrightness screen(0.4);
        QSignalSpy levels(&screen, &ScreenBrightness::brightnessChanged);
        // 2.0 is clamped to 1.0, one change from 0.4. The following 1.0 equals the current level
        // and signals nothing, yet sets keeps both values as they were asked for.
        screen.setBrightness(2.0);
        screen.setBrightness(1.0);
        QCOMPARE(screen.brightness(), 1.0);
        QCOMPARE(levels.count(), 1);
        QCOMPARE(screen.sets, (QList<double>{2.0, 1.0}));
    }
};

SOMVALE_TEST(TestPlatformFakes)
#include "test_platform_fakes.moc"
