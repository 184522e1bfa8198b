#include "test_guard_model_rig.h"

#include "support/test_registry.h"

#include <QTest>
#include <QThread>

using namespace somvale;
using namespace somvale::test;

// What the snore listener says by itself during a night: its microphone went, or listens again.
class TestGuardMicrophoneNotes : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    // Tells `note` from another thread, as the listener's queue does, and lets the model take it.
    void tell(const QString& note, SnoreListenState state) {
        rig->audio.current = SnoreSnapshot::off;
        rig->audio.current.state = state;
        std::unique_ptr<QThread> thread(QThread::create([this, note] { rig->audio.listenHandler(note); }));
        thread->start();
        QVERIFY(thread->wait(5000));
        rig->drainLong();
    }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        rig.reset();
        FakeScheduler::drainEvents();
    }

    // Each loss and each return is recorded once, as the night's other microphone records are, and
    // the snore line follows; a note still on its way when the night ended records nothing.
    void lossAndReturnAreRecorded() {
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        rig->startNight();
        rig->drainLong();
        QVERIFY(rig->audio.listenHandler);

        tell(u"lost:Connection terminated"_qs, SnoreListenState::unavailable);
        const QString lost = text.logMicLost(u"Connection terminated"_qs);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(lost), 1);
        QCOMPARE(rig->logLines().count(lost), 1);
        QCOMPARE(model.snoreHint(), text.snoreLine(rig->audio.current));

        tell(u"listening-again"_qs, SnoreListenState::listening);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logMicListeningAgain()), 1);
        QCOMPARE(model.snoreHint(), text.snoreLine(rig->audio.current));

        rig->stopNight();
        rig->drainLong();
        tell(u"lost:Connection refused"_qs, SnoreListenState::off);
        QCOMPARE(rig->logLines().count(text.logMicLost(u"Connection refused"_qs)), 0);
    }
};

SOMVALE_TEST(TestGuardMicrophoneNotes)
#include "test_guard_microphone_notes.moc"
