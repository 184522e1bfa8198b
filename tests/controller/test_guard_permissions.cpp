#include "test_guard_model_rig.h"

#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace somvale;
using namespace somvale::test;

// Camera, microphone and notification permission and the notes they leave.
class TestGuardPermissions : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    template <typename T> void run(QCoro::Task<T> task) {
        auto outcome = startTask(std::move(task));
        rig->drainLong();
        QVERIFY(outcome->done);
        QVERIFY(!outcome->error);
    }
    [[nodiscard]] int snoreStarts() const {
        return static_cast<int>(rig->audio.calls.count(u"startSnore"_qs));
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

    // The camera check, seen through the manual sample that relies on it.
    void camera_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("promptAnswer");
        QTest::addColumn<bool>("prompts");
        QTest::addColumn<bool>("allowed");
        // The refusal's note names its cause: no video device at all, or no rights on the ones there are.
        QTest::addColumn<bool>("noDevice");
        QTest::newRow("authorized") << int(PermissionStatus::authorized) << false << false << true << false;
        QTest::newRow("not determined, allowed")
            << int(PermissionStatus::notDetermined) << true << true << true << false;
        QTest::newRow("not determined, refused")
            << int(PermissionStatus::notDetermined) << false << true << false << false;
        QTest::newRow("denied earlier") << int(PermissionStatus::denied) << true << false << false << false;
        QTest::newRow("no camera") << int(PermissionStatus::restricted) << true << false << false << true;
    }
    void camera() {
        QFETCH(int, status);
        QFETCH(bool, promptAnswer);
        QFETCH(bool, prompts);
        QFETCH(bool, allowed);
        QFETCH(bool, noDevice);
        GuardModel& model = rig->m();
        // An older note from a failed preview stays while the camera is allowed.
        rig->camera.startResults.pushFailure(CaptureError::notRunning());
        run(model.openAimPreviewAsync());
        const auto older = model.permissionNote();
        QVERIFY(older);
        rig->permissions.set(CaptureMedia::camera, PermissionStatus(status));
        rig->permissions.promptAnswer[CaptureMedia::camera] = promptAnswer;
        run(model.captureSampleAsync());
        QCOMPARE(rig->permissions.prompts.size(), std::size_t(prompts ? 1 : 0));
        QCOMPARE(rig->camera.calls.count(u"takeJPEG"_qs), allowed ? 1 : 0);
        if (allowed) {
            QCOMPARE(model.permissionNote(), older);
        } else {
            const QString note = noDevice ? model.l10n().cameraNotFound() : model.l10n().cameraNoRights();
            QCOMPARE(model.permissionNote(), note);
            QCOMPARE(model.sampleNote(), note);
            QCOMPARE(rig->logLines().last(),
                     noDevice ? model.l10n().logCameraNotFound() : model.l10n().logCameraNoRights());
        }
    }
    // At a start, the notes and records say what can wake the sleeper: a siren without an output (or
    // with a muted one) makes the notification note promise nothing for it, and with notifications refused as well the
    // start says loudly, once, that nothing can reach anyone; the night runs either way.
    void whatCanWakeAtTheStart_data() {
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("notify");
        QTest::addColumn<bool>("sirenNote");
        QTest::addColumn<bool>("nobody");
        QTest::newRow("output, notifications") << int(SoundOutputState::ready) << true << false << false;
        QTest::newRow("output only") << int(SoundOutputState::ready) << false << false << false;
        QTest::newRow("not known yet") << int(SoundOutputState::unknown) << false << false << false;
        QTest::newRow("output asleep") << int(SoundOutputState::suspended) << false << false << false;
        QTest::newRow("output muted, notifications") << int(SoundOutputState::muted) << true << true << false;
        QTest::newRow("output muted, nothing") << int(SoundOutputState::muted) << false << true << true;
        QTest::newRow("notifications only") << int(SoundOutputState::none) << true << true << false;
        QTest::newRow("nothing") << int(SoundOutputState::none) << false << true << true;
        QTest::newRow("server hangs, nothing")
            << int(SoundOutputState::notAnswering) << false << true << true;
    }
    void whatCanWakeAtTheStart() {
        QFETCH(int, output);
        QFETCH(bool, notify);
        QFETCH(bool, sirenNote);
        QFETCH(bool, nobody);
        GuardModel& model = rig->m();
        rig->audio.output = SoundOutputState(output);
        rig->notifier.status =
            notify ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
        rig->startNight();
        rig->drainLong();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        const L10n text = model.l10n();
        const QStringList lines = rig->logLines();
        const bool sirenPlays = !sirenNote;
        QCOMPARE(model.notificationNote(),
                 notify ? text.notifyGranted()
                        : (sirenPlays ? text.notifyDenied() : text.notifyDeniedAlone()));
        QCOMPARE(lines.contains(text.logNotify(false)), !notify && sirenPlays);
        // An output that is there but muted is called muted, never "no output".
        const bool muted = SoundOutputState(output) == SoundOutputState::muted;
        QCOMPARE(lines.count(muted ? text.logSirenMuted() : text.logSirenNoOutput()), sirenNote ? 1 : 0);
        QCOMPARE(model.permissionNote() == (muted ? text.sirenMuted() : text.sirenNoOutput()), sirenNote);
        QCOMPARE(lines.count(muted ? text.logNobodyHears() : text.logNobodyReached()), nobody ? 1 : 0);
        if (muted)
            QCOMPARE(lines.count(text.logSirenNoOutput()) + lines.count(text.logNobodyReached()), 0);
    }

    // A night that starts before the sound server has said whether it has a microphone, or while it
    // has none, says so without calling it refused, and starts listening, and records it, once a
    // microphone is there.
    void microphoneFoundLaterInTheNight_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("server not answered yet") << int(PermissionStatus::notDetermined);
        QTest::newRow("no microphone yet") << int(PermissionStatus::restricted);
    }
    void microphoneFoundLaterInTheNight() {
        QFETCH(int, status);
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        rig->permissions.set(CaptureMedia::microphone, PermissionStatus(status));
        rig->permissions.undecided.insert(CaptureMedia::microphone);
        rig->startNight();
        rig->drainLong();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        const bool notKnown = PermissionStatus(status) == PermissionStatus::notDetermined;
        // A machine without a microphone is told there is none, not that it was refused.
        QCOMPARE(model.micNote(), notKnown ? text.micNotKnownYet() : text.micNone());
        QCOMPARE(rig->logLines().count(text.logMicNotKnownYet()), notKnown ? 1 : 0);
        QCOMPARE(rig->logLines().count(text.logMicNone()), notKnown ? 0 : 1);
        QCOMPARE(rig->logLines().count(text.logMic(false)), 0);
        rig->advance(std::chrono::seconds(20));
        rig->drainLong();
        QCOMPARE(snoreStarts(), 0);

        rig->permissions.set(CaptureMedia::microphone, PermissionStatus::authorized);
        rig->advance(std::chrono::seconds(20));
        rig->drainLong();
        QCOMPARE(snoreStarts(), 1);
        QCOMPARE(model.micNote(), text.micGranted());
        QCOMPARE(rig->logLines().count(text.logMicAppeared()), 1);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logMicAppeared()), 1);
        QCOMPARE(model.snoreHint(), text.snoreLine(rig->audio.current));
        QCOMPARE(rig->audio.current.state, SnoreListenState::listening);
    }

    // The settings' microphone button, pressed once the microphone is there, starts listening; the
    // night does not start it again, nor say that it found one.
    // The notes are worded when they are read, so a language switch words the microphone, notification,
    // siren and camera notes again, and tells the screens so.
    void languageSwitchRewordsTheNotes() {
        GuardModel& model = rig->m();
        const L10n zh(AppLanguage::zh);
        const L10n en(AppLanguage::en);
        model.setLanguage(AppLanguage::zh);
        rig->permissions.set(CaptureMedia::microphone, PermissionStatus::restricted);
        rig->audio.output = SoundOutputState::none;
        rig->notifier.status = NotificationAuthorization::authorized;
        rig->startNight();
        rig->drainLong();
        QCOMPARE(model.micNote(), zh.micNone());
        QCOMPARE(model.notificationNote(), zh.notifyGranted());
        QCOMPARE(model.permissionNote(), zh.sirenNoOutput());
        QSignalSpy micNotes(&model, &GuardSurface::micNoteChanged);
        QSignalSpy notificationNotes(&model, &GuardSurface::notificationNoteChanged);
        QSignalSpy permissionNotes(&model, &GuardSurface::permissionNoteChanged);
        model.setLanguage(AppLanguage::en);
        QCOMPARE(model.micNote(), en.micNone());
        QCOMPARE(model.notificationNote(), en.notifyGranted());
        QCOMPARE(model.permissionNote(), en.sirenNoOutput());
        QVERIFY(!micNotes.isEmpty() && !notificationNotes.isEmpty() && !permissionNotes.isEmpty());

        rig->stopNight();
        rig->permissions.set(CaptureMedia::camera, PermissionStatus::restricted);
        run(model.captureSampleAsync());
        QCOMPARE(model.permissionNote(), en.cameraNotFound());
        QCOMPARE(model.sampleNote(), en.cameraNotFound());
        model.setLanguage(AppLanguage::zh);
        QCOMPARE(model.permissionNote(), zh.cameraNotFound());
        QCOMPARE(model.sampleNote(), zh.cameraNotFound());
    }

    void microphoneAllowedByHandIsNotFoundAgain() {
        GuardModel& model = rig->m();
        rig->permissions.set(CaptureMedia::microphone, PermissionStatus::notDetermined);
        rig->permissions.undecided.insert(CaptureMedia::microphone);
        rig->startNight();
        rig->drainLong();
        rig->permissions.set(CaptureMedia::microphone, PermissionStatus::authorized);
        run(model.requestMicrophoneAsync());
        QCOMPARE(snoreStarts(), 1);
        rig->advance(std::chrono::seconds(20));
        rig->drainLong();
        QCOMPARE(snoreStarts(), 1);
        QCOMPARE(rig->logLines().count(model.l10n().logMicAppeared()), 0);
    }

    // A night that had its microphone from the start never starts listening a second time.
    void microphoneAtTheStartIsListenedToOnce() {
        rig->startNight();
        rig->drainLong();
        rig->advance(std::chrono::seconds(30));
        rig->drainLong();
        QCOMPARE(snoreStarts(), 1);
        QCOMPARE(rig->logLines().count(rig->m().l10n().logMicAppeared()), 0);
    }
};

SOMVALE_TEST(TestGuardPermissions)
#include "test_guard_permissions.moc"
