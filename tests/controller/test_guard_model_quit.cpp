/*
 * Destroys the guard controller while one of its operations is suspended, then lets that
 * operation's wait run out and checks that nothing more is recorded. Each row picks one suspension
 * point by holding a fake queue, changing the app's phase or using the loop's own sleep. The exit
 * record is written first, then the model is reset while the fakes live on, and only then are the
 * holds lifted and time advanced.
 */
#include "test_guard_model_rig.h"

#include "support/test_registry.h"

#include <QCoreApplication>
#include <QTest>

using namespace somvale;
using namespace somvale::test;

// The program may end while a night, a round, a cloud call or a sample is suspended: the model goes
// first, and whatever was waiting ends without touching it.
class TestGuardModelQuit : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        // The model is usually gone by now; resetting the rig still drains once more before the
        // fakes are destroyed.
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void quitWhileSuspended_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("cloud call") << u"cloud"_qs;
        QTest::newRow("still") << u"still"_qs;
        QTest::newRow("aim scan") << u"scan"_qs;
        // No branch in the test matches this row: it is a plain night, left wherever startNight
        // leaves it.
        QTest::newRow("wait slice") << u"slice"_qs;
        QTest::newRow("inactive poll") << u"inactive"_qs;
        QTest::newRow("siren preparation") << u"siren"_qs;
        QTest::newRow("sample") << u"sample"_qs;
        QTest::newRow("stop") << u"stop"_qs;
    }

    void quitWhileSuspended() {
        QFETCH(QString, where);
        GuardModel& model = rig->m();
        // A sample needs no night, so this row holds the camera at once and never calls
        // startNight.
        if (where == u"sample") {
            rig->camera.captureQueue.setHolding(true);
            auto sample = startTask(model.captureSampleAsync());
            rig->drainLong();
            QVERIFY(!sample->done);
        } else {
            // These three holds may be set before the night, because the start does not wait on
            // them; the check for guarding below confirms it.
            if (where == u"cloud")
                rig->relay.queue.setHolding(true);
            if (where == u"still")
                rig->camera.videoQueue.setHolding(true);
            if (where == u"scan")
                rig->aim.queue.setHolding(true);
            rig->startNight();
            QCOMPARE(model.phase(), GuardPhase::guarding);
            if (where == u"inactive") {
                rig->lifecycle.setPhase(LifecyclePhase::inactive);
                rig->advance(2s);
            }
            if (where == u"siren") {
                // 61 seconds takes the night past its settle time, so an alarm can be raised.
                // Audio is held only afterwards, because a start also waits on that queue and
                // would never come up.
                rig->advance(61s);
                rig->audio.queue.setHolding(true);
                SnoreSnapshot snoring;
                snoring.state = SnoreListenState::confirmed;
                snoring.confirmedForMs = 9000;
                rig->audio.current = snoring;
                rig->advance(1s);
                QVERIFY(model.alarming());
            }
            if (where == u"stop") {
                rig->camera.captureQueue.setHolding(true);
                startTask(model.stopAsync());
                rig->drainLong();
                QVERIFY(model.busy());
            }
        }
        // The program's will-terminate notification comes first and records the exit.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
        QCOMPARE(rig->notes(u"app"_qs).last(), model.l10n().appWillStop());
        // Counted after the exit record, so that record is not mistaken for a late one.
        const int events = rig->events().size();
        // The reference named model dangles from here on; only the rig's fakes and files may be
        // used below.
        rig->model.reset();
        // Held calls complete (or the fakes end them) and sleeps run out after the model is gone.
        rig->camera.captureQueue.setHolding(false);
        rig->camera.videoQueue.setHolding(false);
        rig->relay.queue.setHolding(false);
        rig->aim.queue.setHolding(false);
        rig->audio.queue.setHolding(false);
        // An inactive poll that was still alive would now find an active app and go on, which
        // would show in the event count.
        rig->lifecycle.setPhase(LifecyclePhase::active);
        rig->advance(30s);
        rig->drainLong();
        QCOMPARE(rig->events().size(), events);
    }
};

SOMVALE_TEST(TestGuardModelQuit)
#include "test_guard_model_quit.moc"
