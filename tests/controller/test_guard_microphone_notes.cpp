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

    // Each change of the microphone is recorded once, in words of its own, as the night's other
    // microphone records are, and the snore line follows; a note still on its way when the night
    // ended records nothing.
    void changesAreRecorded_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<SnoreListenState>("state");
        QTest::addColumn<QString>("record");
        const L10n text(AppLanguage::zh);
        QTest::newRow("lost") << u"lost:Connection terminated"_qs << SnoreListenState::unavailable
                              << text.logMicLost(u"Connection terminated"_qs);
        QTest::newRow("lost, a colon in the reason")
            << u"lost:the recording went to out.monitor, not to the microphone a:b"_qs << SnoreListenState::unavailable
            << text.logMicLost(u"the recording went to out.monitor, not to the microphone a:b"_qs);
        QTest::newRow("listening again, unnamed")
            << u"listening-again"_qs << SnoreListenState::listening << text.logMicListeningAgain();
        QTest::newRow("listening again through another")
            << u"listening-again:Laptop-Mic"_qs << SnoreListenState::listening
            << text.logMicListeningAgain(u"Laptop-Mic"_qs);
        QTest::newRow("the first one back") << u"switched-back:USB-Mic"_qs << SnoreListenState::listening
                                            << text.logMicSwitchedBack(u"USB-Mic"_qs);
        QTest::newRow("muted") << u"muted:USB-Mic"_qs << SnoreListenState::muted << text.logMicMuted(u"USB-Mic"_qs);
        QTest::newRow("unmuted") << u"unmuted:USB-Mic"_qs << SnoreListenState::listening
                                 << text.logMicUnmuted(u"USB-Mic"_qs);
    }
    void changesAreRecorded() {
        QFETCH(QString, note);
        QFETCH(SnoreListenState, state);
        QFETCH(QString, record);
        GuardModel& model = rig->m();
        rig->startNight();
        rig->drainLong();
        QVERIFY(rig->audio.listenHandler);
        QCOMPARE(model.l10n().language(), AppLanguage::zh);

        tell(note, state);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(record), 1);
        QCOMPARE(rig->logLines().count(record), 1);
        QCOMPARE(model.snoreHint(), model.l10n().snoreLine(rig->audio.current));

        rig->stopNight();
        rig->drainLong();
        tell(note, SnoreListenState::off);
        QCOMPARE(rig->logLines().count(record), 1);
    }

    // A muted microphone listens to nothing: in a night without a cloud, nothing can notice a
    // mask-off while it lasts, and its unmuting ends that.
    void mutedMicrophoneNoticesNothing() {
        GuardModel& model = rig->m();
        rig->info.set(QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral("off")); // no relay, no key: no cloud
        rig->startNight();
        rig->drainLong();
        QCOMPARE(model.nightWarning(), std::nullopt);
        tell(u"muted:USB-Mic"_qs, SnoreListenState::muted);
        QVERIFY(model.nightWarning().has_value());
        tell(u"unmuted:USB-Mic"_qs, SnoreListenState::listening);
        QCOMPARE(model.nightWarning(), std::nullopt);
    }
};

SOMVALE_TEST(TestGuardMicrophoneNotes)
#include "test_guard_microphone_notes.moc"
