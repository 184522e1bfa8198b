/*
 * Checks what a GuardModel does at its launch and at the end of its life, against the fakes of a
 * GuardRig. Tests that need stored state write it to the rig's preferences first, then call make()
 * and read the result from the model, the log lines and the events. Work that the model puts off
 * to a later event-loop turn only shows after the rig is drained, so several tests check once
 * before and once after draining. The model can be destroyed while the rig lives on, which lets a
 * test look at what a late call left behind.
 */
#include "test_guard_model_rig.h"

#include "cloud/gateway_quota_store.h"
#include "policies/cloud_upload_memory.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <limits>

using namespace somvale;
using namespace somvale::test;

namespace {

// Picks the setter by the type the variant really holds, so a row can put a value of the wrong
// type under a key. Int and LongLong both go through setInt as 64-bit values. An invalid variant
// writes nothing and leaves the key absent.
void store(Preferences& prefs, QLatin1StringView key, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        prefs.setString(key, value.toString());
        break;
    case QMetaType::Double:
        prefs.setDouble(key, value.toDouble());
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        prefs.setInt(key, value.toLongLong());
        break;
    default:
        break; // absent
    }
}

} // namespace

// The launch sequence: restored settings, the first log line, the launch event, will-terminate and
// camera notes.
class TestGuardModelLaunch : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

private Q_SLOTS:
    // QtTest runs this before every data row as well as every test function, so no row sees
    // another's preferences or log.
    void init() { rig = std::make_unique<GuardRig>(); }
    void cleanup() {
        // The rig goes first, so the events it leaves queued are run off here and not during the
        // next test.
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void restoresSettings_data() {
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QVariant>("fill");
        QTest::addColumn<QVariant>("brightness");
        QTest::addColumn<QVariant>("torch");
        QTest::addColumn<QVariant>("interval");
        QTest::addColumn<int>("wantLanguage");
        QTest::addColumn<int>("wantFill");
        QTest::addColumn<double>("wantBrightness");
        QTest::addColumn<double>("wantTorch");
        QTest::addColumn<int>("wantInterval");
        // An invalid variant stands for a setting that was never stored; store() skips it and the
        // row then expects the default.
        const QVariant none;
        const int zh = int(AppLanguage::zh), en = int(AppLanguage::en);
        const int front = int(FillLightMode::frontScreen), rear = int(FillLightMode::rearAmbient);
        QTest::newRow("defaults") << none << none << none << none << none << zh << front << 0.85 << 0.02 << 8;
        QTest::newRow("english, rear") << QVariant(u"en"_qs) << QVariant(u"REAR_AMBIENT"_qs) << none << none
                                       << none << en << rear << 0.85 << 0.02 << 8;
        // The codes differ from the row above only in letter case, and both settings fall back to
        // their defaults instead of being matched loosely.
        QTest::newRow("codes match exactly") << QVariant(u"EN"_qs) << QVariant(u"rear_ambient"_qs) << none
                                             << none << none << zh << front << 0.85 << 0.02 << 8;
        // Each value lies below its range and comes back as the lower bound: brightness 0.01
        // becomes 0.05, torch 0.0 becomes 0.01 and interval 3 becomes 5.
        QTest::newRow("low clamps") << none << none << QVariant(0.01) << QVariant(0.0) << QVariant(qint64(3))
                                    << zh << front << 0.05 << 0.01 << 5;
        // The upper bounds: brightness 3.0 and torch 5.0 both become 1.0, and interval 60 becomes
        // 10.
        QTest::newRow("high clamps") << none << none << QVariant(3.0) << QVariant(5.0) << QVariant(qint64(60))
                                     << zh << front << 1.0 << 1.0 << 10;
        // A value of an unfit type counts as absent: a number is not taken for a code, and text
        // such as "8s" is not parsed for its digits.
        QTest::newRow("wrong types") << QVariant(qint64(1)) << QVariant(2.0) << QVariant(u"bright"_qs)
                                     << QVariant(u"dim"_qs) << QVariant(u"8s"_qs) << zh << front << 0.85
                                     << 0.02 << 8;
        // Whole and floating numbers do stand in for each other: integer 1 is read as brightness
        // 1.0, and 7.0 as an interval of 7.
        QTest::newRow("other number types") << none << none << QVariant(qint64(1)) << none << QVariant(7.0)
                                            << zh << front << 1.0 << 0.02 << 7;
        const double infinity = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // NaN compares false with both bounds, so a plain clamp could let it through; it has to
        // give the default instead.
        QTest::newRow("not a number") << none << none << QVariant(nan) << QVariant(nan) << QVariant(nan) << zh
                                      << front << 0.85 << 0.02 << 8;
        // Unlike NaN, an infinity has an order, so it ends at the bound on its side: brightness at
        // 1.0 and torch at 0.01.
        QTest::newRow("infinities clamp") << none << none << QVariant(infinity) << QVariant(-infinity) << none
                                          << zh << front << 1.0 << 0.01 << 8;
        QTest::newRow("infinities clamp the other way")
            << none << none << QVariant(-infinity) << QVariant(infinity) << none << zh << front << 0.05 << 1.0
            << 8;
    }

    void restoresSettings() {
        QFETCH(QVariant, language);
        QFETCH(QVariant, fill);
        QFETCH(QVariant, brightness);
        QFETCH(QVariant, torch);
        QFETCH(QVariant, interval);
        // All five are stored before make(), because the model is expected to show them as soon as
        // it is built.
        store(rig->preferences, GuardModel::Key::language, language);
        store(rig->preferences, GuardModel::Key::fillMode, fill);
        store(rig->preferences, GuardModel::Key::brightness, brightness);
        store(rig->preferences, GuardModel::Key::torchLevel, torch);
        store(rig->preferences, GuardModel::Key::interval, interval);

        QFETCH(int, wantLanguage);
        QFETCH(int, wantFill);
        QFETCH(double, wantBrightness);
        QFETCH(double, wantTorch);
        QFETCH(int, wantInterval);
        GuardModel& model = rig->make();
        QCOMPARE(int(model.language()), wantLanguage);
        QCOMPARE(int(model.fillMode()), wantFill);
        QCOMPARE(model.screenBrightness(), wantBrightness);
        QCOMPARE(model.torchLevel(), wantTorch);
        QCOMPARE(model.intervalSeconds(), std::int64_t(wantInterval));
        // The rest of the launch state.
        QCOMPARE(model.phase(), GuardPhase::idle);
        QVERIFY(!model.torchEnabled());
        QVERIFY(!model.busy());
        QVERIFY(model.uploadEnabled());
        QCOMPARE(model.resumeRemaining(), std::int64_t(10));
        QVERIFY(!model.gatewayQuota());
        QVERIFY(!model.health());
        // With nothing judged yet the age is -1, which can't be mistaken for a judgment made just
        // now, at 0.
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(-1));
        QCOMPARE(model.snoreHint(), model.l10n().snoreLine(SnoreSnapshot::off));
        // Launch reads and rolls its own state only: no setting is written.
        if (!interval.isValid())
            QVERIFY(!rig->preferences.value(GuardModel::Key::interval));
    }

    // The upload switch and the resume count come from the stored pause, rolled to today.
    void mirrorsTheStoredUploadPause_data() {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<int>("pauses"); // each pause after the first follows a resume
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("remaining");
        QTest::newRow("never paused") << 0 << 0 << true << 10;
        QTest::newRow("paused today") << 0 << 1 << false << 10;
        QTest::newRow("paused again after a resume") << 0 << 2 << false << 9;
        // A new sleep day brings back the whole resume budget; the pause itself stays.
        QTest::newRow("paused again on an earlier sleep day") << 2 << 2 << false << 10;
    }

    void mirrorsTheStoredUploadPause() {
        QFETCH(int, daysAgo);
        QFETCH(int, pauses);
        QFETCH(bool, enabled);
        QFETCH(int, remaining);
        CloudUploadMemory memory(rig->preferences);
        // Counts back in whole days of 86400 seconds from the rig's scheduler clock, not the real
        // one; two days ago is 172800 seconds earlier.
        const Moment then = rig->scheduler.now().addingSeconds(-86400.0 * daysAgo);
        // With pauses at 2 the loop gives ten votes, one resume, then ten more votes. That ends
        // paused with one resume spent, hence 9 of 10 left when it all happens today.
        for (int pause = 0; pause < pauses; ++pause) {
            if (pause > 0)
                memory.resume(then);
            for (int i = 0; i < 10; ++i)
                memory.noteCloud(FrameVote::maskOff, then);
        }
        // Built only after the memory has written its pause, since both work on the same
        // preferences.
        GuardModel& model = rig->make();
        QCOMPARE(model.uploadEnabled(), enabled);
        QCOMPARE(model.resumeRemaining(), std::int64_t(remaining));
    }

    void opensWithOneLineAndOneEvent() {
        // The default language is zh, so the English literals below hold only with this set before
        // make().
        rig->preferences.setString(GuardModel::Key::language, QStringLiteral("en"));
        // The third number, 97, is the one read back below as classifyRemaining, which shows that
        // a stored quota is there from launch without asking the gateway.
        GatewayQuotaStore::save(rig->preferences, GatewayQuota{3, 100, 97, QStringLiteral("2023-11-14")});
        GuardModel& model = rig->make();
        QCOMPARE(rig->logLines(), QStringList{QStringLiteral("Opened Somvale")});
        // The first line is not mirrored to the system log.
        QVERIFY(rig->systemLog.lines.isEmpty());
        const QList<QJsonObject> events = rig->events();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value(u"kind"_qs).toString(), u"app"_qs);
        QCOMPARE(events[0].value(u"note"_qs).toString(), u"Opened Somvale"_qs);
        QCOMPARE(model.gatewayQuota()->classifyRemaining, std::int64_t(97));
        // Nothing is started or asked.
        QVERIFY(rig->camera.calls == QStringList{u"setSessionHandler"_qs});
        QVERIFY(rig->permissions.requests.empty());
        QVERIFY(rig->notifier.posts.empty());
    }

    // The end is recorded the same way whether the program quits or its display goes away.
    void willTerminateRecordsAndStopsNothing_data() {
        QTest::addColumn<bool>("displayGone");
        QTest::newRow("quit") << false;
        QTest::newRow("display gone") << true;
    }
    void willTerminateRecordsAndStopsNothing() {
        QFETCH(bool, displayGone);
        GuardModel& model = rig->make();
        rig->startNight();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        // Taken while the night is running; comparing with it at the end proves that no further
        // call, a stop included, reached the camera.
        const QStringList cameraCalls = rig->camera.calls;
        // aboutToQuit is raised by name with a direct connection, so directly connected handlers
        // have run when the call returns, and the application itself doesn't quit and cut the test
        // run short.
        if (displayGone)
            model.noteDisplayGone();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        const QString end = displayGone ? model.l10n().appWillStopDisplayGone() : model.l10n().appWillStop();
        QCOMPARE(rig->logLines().last(), end);
        // Unlike the opening line, the closing one is mirrored to the system log.
        QCOMPARE(rig->systemLog.lines.last(), end);
        const QList<QJsonObject> apps = rig->events(u"app"_qs);
        // One event from the launch and one from the end.
        QCOMPARE(apps.size(), 2);
        QCOMPARE(apps.last().value(u"note"_qs).toString(), end);
        // Nothing later reaches the event file: the end is its last line.
        model.recordGuardLine(u"late"_qs);
        QCOMPARE(rig->events().last().value(u"note"_qs).toString(), end);
        // The end is only written down: the phase stays guarding and the camera stays live.
        QCOMPARE(model.phase(), GuardPhase::guarding);
        QVERIFY(model.cameraLive());
        QCOMPARE(rig->camera.calls, cameraCalls);
    }

    void cameraNoteFromAnotherThreadLandsOnTheGuiThread() {
        GuardModel& model = rig->make();
        QThread* worker = QThread::create([this] {
            rig->camera.deliverNote(u"interrupted:video_in_use:3"_qs);
            rig->camera.deliverNote(u"resumed"_qs);
        });
        worker->start();
        // Waiting blocks this thread without running its event loop, so the notes are delivered
        // but can't be handled yet; that makes the zero count below meaningful. The thread must
        // also have finished before it is deleted.
        worker->wait();
        delete worker;
        // Nothing is recorded on the posting thread.
        QCOMPARE(rig->events(u"camera"_qs).size(), 0);
        rig->drain();
        const QStringList notes = rig->notes(u"camera"_qs);
        // Both notes arrive, in the order the worker delivered them, with the raw reason passed
        // into the interrupted text.
        QCOMPARE(notes, (QStringList{model.l10n().cameraInterrupted(u"interrupted:video_in_use:3"_qs),
                                     model.l10n().cameraResumed()}));
    }

    // The screens' calls start their operation on the next event-loop turn and report its end.
    void screenCallsRunDeferredAndReportTheirEnd() {
        GuardModel& model = rig->make();
        QSignalSpy finished(&model, &GuardSurface::operationFinished);
        model.stop();
        // stop() has returned but its work hasn't begun, so the phase is still the one from
        // launch.
        QCOMPARE(model.phase(), GuardPhase::idle);
        // Drains until the end is reported, at most 30 times, so a signal that never comes fails
        // the checks below instead of hanging the test.
        for (int i = 0; i < 30 && finished.isEmpty(); ++i)
            rig->drain();
        QCOMPARE(model.phase(), GuardPhase::stopped);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toString(), u"stop"_qs);
        QCOMPARE(model.property("phase").value<GuardSurface::Phase>(), GuardSurface::Phase::Stopped);
        QVERIFY(!model.property("permissionNote").isValid());
        model.setFillMode(GuardSurface::FillMode::RearAmbient);
        // The spy still holds the signal from stop(), so this waits for a second one.
        for (int i = 0; i < 30 && finished.count() < 2; ++i)
            rig->drain();
        QCOMPARE(model.fillMode(), FillLightMode::rearAmbient);
        // A call whose model is gone before its turn does nothing.
        model.start();
        // start() is still queued when its model is destroyed. There is no comparison afterwards:
        // the test passes if the drain gets through without touching the dead model.
        rig->model.reset();
        rig->drain();
    }

    void cameraNoteAfterTheModelIsGoneIsIgnored() {
        rig->make();
        rig->camera.deliverNote(u"resumed"_qs);
        // The note was posted while the model lived and is still queued here; draining before this
        // reset would record it.
        rig->model.reset();
        rig->drain();
        QCOMPARE(rig->events(u"camera"_qs).size(), 0);
    }

    // What the records' queue says of a slow disk reaches the session log, the output and the event
    // file, the count of what was given up included.
    void recordsFallingBehindIsTold() {
        GuardModel& model = rig->make();
        const L10n text = model.l10n();
        model.noteRecordsFellBehind(14);
        model.noteRecordsCaughtUp(5, 2);
        const QStringList said{text.logRecordsBehind(14), text.logRecordsCaughtUp(5, 2)};
        // Only the last two lines are compared, as the launch has already logged its own.
        QCOMPARE(rig->logLines().mid(rig->logLines().size() - 2), said);
        QCOMPARE(rig->systemLog.lines.mid(rig->systemLog.lines.size() - 2), said);
        const QList<QJsonObject> lines = rig->events(u"lifecycle"_qs);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).value(u"note"_qs).toString(), said.at(0));
        QCOMPARE(lines.at(1).value(u"dropped_stills"_qs).toInteger(), 5);
        QCOMPARE(lines.at(1).value(u"dropped_event_lines"_qs).toInteger(), 2);
        // The expected texts come from the same functions the model uses, so the comparisons above
        // would pass even if the wording left the counts out; this makes sure both 5 and 2 are
        // told.
        QVERIFY(said.at(1).contains(u"5"_qs) && said.at(1).contains(u"2"_qs));
    }
};

SOMVALE_TEST(TestGuardModelLaunch)
#include "test_guard_model_launch.moc"
