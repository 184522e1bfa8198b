/*
 * Checks the wording of camera session notes and the times at which FrameCapture delivers them.
 * The table tests call SessionNotes directly. The others build a Rig, where a fake session reports
 * events, the capture turns them into notes or drops them, and a log collects what reaches the
 * handler. Starts and stops switch delivery on and off, so the order of calls within a test
 * matters.
 */
#include "devices/frame_capture.h"
#include "devices/session_notes.h"

#include "support/fake_camera.h"
#include "support/fake_camera_outcome.h"
#include "support/fake_scheduler.h"
#include "support/test_registry.h"

#include <QTest>

#include <mutex>

using namespace somvale;
using namespace somvale::test;

// Test data columns store their values as metatypes, so addColumn and QFETCH need both types
// declared. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<std::int64_t>)
Q_DECLARE_METATYPE(std::optional<CameraSessionEvent::Error>)

namespace {

CameraSessionEvent interruption(std::optional<std::int64_t> reason)
{
    return {CameraSessionEvent::Kind::interrupted, reason, std::nullopt};
}

// Collects notes from any thread.
struct NoteLog {
    void add(const QString& note)
    {
        std::lock_guard lock(mutex);
        notes << note;
    }
    // Empties the log as it reads it, so each check sees only the notes that came since the
    // previous one.
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(notes, {});
    }
    std::mutex mutex;
    QStringList notes;
};

struct Rig {
    Rig()
    {
        backend.addCamera(CameraPosition::back);
        backend.addCamera(CameraPosition::front);
        capture = std::make_unique<FrameCapture>(backend, scheduler);
        // Read after the capture is built, so that it is the session belonging to this capture.
        session = backend.lastSession();
        // The handler owns a share of the log, so it can still write if it outlives the rig's own
        // pointer.
        capture->setSessionHandler([log = log](const QString& note) { log->add(note); });
    }
    ~Rig()
    {
        // Done by hand because members are destroyed only after this body: the capture goes and
        // events are drained while the scheduler and backend are still alive. A test may have
        // reset the capture already, which makes this a no-op.
        capture.reset();
        FakeScheduler::drainEvents();
    }

    FakeScheduler scheduler;
    FakeCameraBackend backend;
    std::unique_ptr<FrameCapture> capture;
    // Shared, so a test can still report events through it once the capture is gone.
    std::shared_ptr<FakeCameraSession> session;
    std::shared_ptr<NoteLog> log = std::make_shared<NoteLog>();
};

} // namespace

class TestCameraNotes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void interruptionNote_data()
    {
        QTest::addColumn<std::optional<std::int64_t>>("reason");
        QTest::addColumn<QString>("note");
        QTest::newRow("1") << std::optional<std::int64_t>(1) << QStringLiteral("interrupted:background:1");
        QTest::newRow("2") << std::optional<std::int64_t>(2) << QStringLiteral("interrupted:audio_in_use:2");
        QTest::newRow("3") << std::optional<std::int64_t>(3) << QStringLiteral("interrupted:video_in_use:3");
        QTest::newRow("4") << std::optional<std::int64_t>(4)
                           << QStringLiteral("interrupted:multiple_foreground_apps:4");
        QTest::newRow("5") << std::optional<std::int64_t>(5)
                           << QStringLiteral("interrupted:system_pressure:5");
        QTest::newRow("6") << std::optional<std::int64_t>(6)
                           << QStringLiteral("interrupted:sensitive_content:6");
        QTest::newRow("9") << std::optional<std::int64_t>(9) << QStringLiteral("interrupted:unknown:9");
        // Zero is a reason like any other unlisted number and keeps its value in the note; only a
        // missing reason becomes -1.
        QTest::newRow("0") << std::optional<std::int64_t>(0) << QStringLiteral("interrupted:unknown:0");
        QTest::newRow("missing") << std::optional<std::int64_t>() << QStringLiteral("interrupted:unknown:-1");
    }
    void interruptionNote()
    {
        QFETCH(std::optional<std::int64_t>, reason);
        QFETCH(QString, note);
        QCOMPARE(SessionNotes::interruptedNote(reason), note);
    }

    void runtimeNote_data()
    {
        QTest::addColumn<std::optional<CameraSessionEvent::Error>>("error");
        QTest::addColumn<QString>("note");
        QTest::newRow("with error") << std::optional(
                                           CameraSessionEvent::Error{QStringLiteral("QCamera"), -11819})
                                    << QStringLiteral("runtime:QCamera -11819");
        QTest::newRow("without error")
            << std::optional<CameraSessionEvent::Error>() << QStringLiteral("runtime:unknown");
    }
    void runtimeNote()
    {
        QFETCH(std::optional<CameraSessionEvent::Error>, error);
        QFETCH(QString, note);
        QCOMPARE(SessionNotes::runtimeNote(error), note);
    }

    void notesFollowTheSessionsLife()
    {
        Rig rig;
        // Before any start nothing suppresses notes.
        rig.session->report({CameraSessionEvent::Kind::interruptionEnded, {}, {}});
        QCOMPARE(rig.log->taken(), QStringList{QStringLiteral("resumed")});

        // During the configuration of a start: dropped.
        rig.session->onBeginConfiguration = [session = rig.session.get()] {
            // Reports from within start(). The lambda holds a raw pointer because a shared one,
            // stored in the session's own callback, would make the session keep itself alive.
            session->report(interruption(1));
        };
        finish(rig.capture->start(CameraPosition::back, false, 0));
        QCOMPARE(rig.log->taken(), QStringList());
        // Cleared so that the later starts in this test do not report an interruption of their
        // own.
        rig.session->onBeginConfiguration = {};

        // After the start: delivered, each form as it is.
        rig.session->report(interruption(4));
        rig.session->report({CameraSessionEvent::Kind::runtimeError, {}, {}});
        // Exactly these two: the interruption reported during configuration was discarded, not
        // saved for later delivery.
        QCOMPARE(rig.log->taken(), (QStringList{QStringLiteral("interrupted:multiple_foreground_apps:4"),
                                                QStringLiteral("runtime:unknown")}));

        // A torch-only start leaves them flowing.
        finish(rig.capture->start(CameraPosition::back, true, 0.2f));
        rig.session->report(interruption(2));
        QCOMPARE(rig.log->taken().size(), 1);

        // After a stop: nothing until the next full configuration.
        finish(rig.capture->stop());
        rig.session->report(interruption(1));
        rig.session->report({CameraSessionEvent::Kind::interruptionEnded, {}, {}});
        // Touching the torch while stopped does not bring the notes back.
        finish(rig.capture->setTorch(true, 0.5f));
        QCOMPARE(rig.log->taken(), QStringList());
        finish(rig.capture->start(CameraPosition::front, false, 0));
        rig.session->report({CameraSessionEvent::Kind::interruptionEnded, {}, {}});
        // A single entry, though two such events were reported since the stop: the one sent while
        // stopped is lost for good.
        QCOMPARE(rig.log->taken(), QStringList{QStringLiteral("resumed")});
    }

    void failedStartLeavesNotesOn()
    {
        Rig rig;
        finish(rig.capture->start(CameraPosition::back, false, 0));
        finish(rig.capture->stop()); // suppressed from here
        rig.session->failsToStart = true;
        // The start fails, yet the note reported after it arrives: failure does not restore the
        // silence that the stop had set.
        Outcome<TorchReport> start(rig.capture->start(CameraPosition::back, false, 0));
        QVERIFY(start.wait());
        QCOMPARE(start.error(), std::optional(CaptureError::Kind::notRunning));
        rig.session->report(interruption(5));
        QCOMPARE(rig.log->taken(), QStringList{QStringLiteral("interrupted:system_pressure:5")});
    }

    void handlerMayCallBackIn()
    {
        Rig rig;
        QStringList seen;
        FrameCapture& capture = *rig.capture;
        // Replacing the handler from inside it must not deadlock; the next note goes to nobody.
        capture.setSessionHandler([&seen, &capture](const QString& note) {
            // Recorded first, because the call below replaces the very handler that is running,
            // and its captures should not be touched after that.
            seen << note;
            capture.setSessionHandler({});
        });
        rig.session->report(interruption(3));
        // Meets an empty handler, which must be passed over quietly; `seen` keeps its single
        // entry.
        rig.session->report(interruption(3));
        QCOMPARE(seen, QStringList{QStringLiteral("interrupted:video_in_use:3")});
    }

    void eventAfterTheServiceIsGoneDoesNothing()
    {
        Rig rig;
        // Started first so that notes are flowing. The empty log at the end then comes from the
        // capture being gone and not from suppression.
        finish(rig.capture->start(CameraPosition::back, false, 0));
        const auto session = rig.session;
        rig.capture.reset();
        session->report(interruption(1));
        QCOMPARE(rig.log->taken(), QStringList());
    }
};

SOMVALE_TEST(TestCameraNotes)
#include "test_camera_notes.moc"
