#include "test_guard_model_rig.h"

#include "support/test_registry.h"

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
        QTest::newRow("authorized") << int(PermissionStatus::authorized) << false << false << true;
        QTest::newRow("not determined, allowed")
            << int(PermissionStatus::notDetermined) << true << true << true;
        QTest::newRow("not determined, refused")
            << int(PermissionStatus::notDetermined) << false << true << false;
        QTest::newRow("denied earlier") << int(PermissionStatus::denied) << true << false << false;
        QTest::newRow("restricted") << int(PermissionStatus::restricted) << true << false << false;
    }
    void camera() {
        QFETCH(int, status);
        QFETCH(bool, promptAnswer);
        QFETCH(bool, prompts);
        QFETCH(bool, allowed);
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
            QCOMPARE(model.permissionNote(), model.l10n().cameraDenied());
            QCOMPARE(model.sampleNote(), model.l10n().cameraDenied());
        }
    }
};

SOMVALE_TEST(TestGuardPermissions)
#include "test_guard_permissions.moc"
