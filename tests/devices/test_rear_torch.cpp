/*
 * Drives RearTorch against a fake camera backend and checks both the report it returns and the
 * state it leaves on the fake device and session. A table covers how one switch request maps to
 * level, status and error. The other tests follow the session across several calls: built on first
 * lighting, reused while it runs, restarted when stopped, and dropped on switch-off, failure, hang
 * or shutdown. Each test builds its own backend before the RearTorch that refers to it, sets
 * faults before the call meant to meet them, and waits for each call to finish before it inspects
 * the fakes.
 */
#include "devices/rear_torch.h"

#include "support/fake_camera.h"
#include "support/fake_camera_outcome.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

// QTest stores column values as QVariant, so the optional error text has to be a known metatype.
// The macro specialises a Qt template and must stand at global scope.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Picks the one way in which a row's fake hardware departs from a healthy camera. maxHalf is no
// failure: it only lowers the torch's maximum level to 0.5.
enum class Fault {
    none,
    noCamera,
    inputError,
    inputRefused,
    noStart,
    noTorch,
    torchOnUnsupported,
    lockFails,
    refusesLevel,
    maxHalf
};

} // namespace

// Placed after the unnamed namespace closes because the macro cannot be used inside one; it lets
// Fault be a table column.
Q_DECLARE_METATYPE(Fault)

class TestRearTorch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before lightingTable because of the _data suffix, then calls lightingTable
    // once per row. Values must be streamed in the order and with the exact types of the columns,
    // which is why error texts are wrapped in std::optional instead of being passed as plain
    // QString.
    void lightingTable_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<float>("level");
        QTest::addColumn<bool>("isOn");
        QTest::addColumn<float>("reportLevel");
        QTest::addColumn<bool>("supportsLevel");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("error");
        const std::optional<QString> none;
        const QString unavailable = QStringLiteral("手电筒不可用");

        // In the rows where no session gets running, the report repeats the requested level, stays
        // off and denies level support, whatever the device could do.
        QTest::newRow("no back camera")
            << Fault::noCamera << true << 0.02f << false << 0.02f << false << unavailable
            << std::optional(QStringLiteral("没有后置摄像头，无法验手电筒。"));
        QTest::newRow("input cannot be made")
            << Fault::inputError << true << 0.02f << false << 0.02f << false << unavailable
            << std::optional(QStringLiteral("后摄打不开：Device busy"));
        QTest::newRow("input refused") << Fault::inputRefused << true << 0.02f << false << 0.02f << false
                                       << unavailable << std::optional(QStringLiteral("后摄不能加入会话"));
        QTest::newRow("session does not run")
            << Fault::noStart << true << 0.02f << false << 0.02f << false << unavailable
            << std::optional(QStringLiteral("相机会话没有跑起来，无法验手电筒。"));
        // The request is to switch off, yet the missing torch is still reported as an error, so
        // that check has to come before the switch-off path.
        QTest::newRow("no torch, even when switching off")
            << Fault::noTorch << false << 0.5f << false << 0.5f << false
            << QStringLiteral("这台机器没有手电筒")
            << std::optional(QStringLiteral("这个摄像头没有补光灯，无法验强弱。"));
        QTest::newRow("switched off")
            << Fault::none << false << 0.5f << false << 0.5f << true << QStringLiteral("已关闭") << none;
        // A request of 0.0 comes back as 0.01: the level is already raised to the minimum when the
        // unsupported mode is reported. The lock failure row below also asks for 0.0 but reports
        // 0.0, so there the request is returned unadjusted.
        QTest::newRow("torch mode on unsupported: the used level")
            << Fault::torchOnUnsupported << true << 0.0f << false << 0.01f << false
            << QStringLiteral("不能打开手电筒")
            << std::optional(QStringLiteral("这个摄像头不支持开灯"));
        QTest::newRow("lock fails") << Fault::lockFails << true << 0.0f << false << 0.0f << false
                                    << QStringLiteral("设置失败")
                                    << std::optional(QStringLiteral("Device locked"));
        // A torch that refuses a level is still lit, so this counts as success without an error.
        // The requested 0.3 is reported as 1.0 because the light can only be fully on.
        QTest::newRow("level refused") << Fault::refusesLevel << true << 0.3f << true << 1.0f << false
                                       << QStringLiteral("这个灯只能开关，已开灯") << none;
        QTest::newRow("0.02") << Fault::none << true << 0.02f << true << 0.02f << true
                              << QStringLiteral("手电筒 2%") << none;
        QTest::newRow("1.0") << Fault::none << true << 1.0f << true << 1.0f << true
                             << QStringLiteral("手电筒 100%") << none;
        // 0.025 is 2.5 percent and must read 2%. Rounding halves upwards, as std::round does,
        // would show 3% and fail this row.
        QTest::newRow("0.025 shows 2")
            << Fault::none << true << 0.025f << true << 0.025f << true << QStringLiteral("手电筒 2%") << none;
        // Levels are clamped between 0.01 and the torch's own maximum: -1.0 becomes 0.01 here, and
        // 3.0 becomes 0.5 in the next row, where the maximum is 0.5 and not 1.0.
        QTest::newRow("below 0 lit at 0.01")
            << Fault::none << true << -1.0f << true << 0.01f << true << QStringLiteral("手电筒 1%") << none;
        QTest::newRow("above 1 lit at the torch's maximum")
            << Fault::maxHalf << true << 3.0f << true << 0.5f << true << QStringLiteral("手电筒 50%") << none;
    }
    void lightingTable()
    {
        // QFETCH looks a column up by the variable's name and type, so these must match the
        // addColumn calls exactly.
        QFETCH(Fault, fault);
        QFETCH(bool, enabled);
        QFETCH(float, level);
        QFETCH(bool, isOn);
        QFETCH(float, reportLevel);
        QFETCH(bool, supportsLevel);
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, error);

        FakeCameraBackend backend;
        // Stays null only in the noCamera row, hence the guards around the device setup and the
        // device checks.
        std::shared_ptr<FakeCameraDevice> camera;
        if (fault != Fault::noCamera)
            camera = backend.addCamera(CameraPosition::back);
        if (camera) {
            camera->inputError =
                fault == Fault::inputError ? std::optional(QStringLiteral("Device busy")) : std::nullopt;
            camera->torch = fault != Fault::noTorch;
            camera->torchOnSupported = fault != Fault::torchOnUnsupported;
            camera->lockError =
                fault == Fault::lockFails ? std::optional(QStringLiteral("Device locked")) : std::nullopt;
            camera->refusesLevel = fault == Fault::refusesLevel;
            camera->maxLevel = fault == Fault::maxHalf ? 0.5f : 1.0f;
        }
        // Sessions are created inside apply, so their faults are set through this hook, which must
        // be in place before the call.
        backend.configureSession = [fault](FakeCameraSession& session) {
            session.acceptsInput = fault != Fault::inputRefused;
            session.failsToStart = fault == Fault::noStart;
        };
        RearTorch torch(backend);

        const TorchReport report = finish(torch.apply(enabled, level));
        QCOMPARE(report.isOn, isOn);
        QCOMPARE(report.level, reportLevel);
        QCOMPARE(report.supportsLevel, supportsLevel);
        QCOMPARE(report.status, status);
        QCOMPARE(report.error, error);
        if (camera) {
            QCOMPARE(camera->torchLit, isOn);
            // The device level is compared only when the torch accepts levels. In the refusal row
            // the reported 1.0 describes a plain switch-on, not a level that was set.
            if (isOn && supportsLevel)
                QCOMPARE(camera->litLevel, reportLevel);
        }
        finish(torch.shutdown());
    }

    void sessionIsBuiltOnceAndDroppedWhenOff()
    {
        FakeCameraBackend backend;
        auto camera = backend.addCamera(CameraPosition::back);
        RearTorch torch(backend);
        finish(torch.apply(true, 0.02f));
        const auto session = backend.lastSession();
        QVERIFY(session && session->isRunning());
        QCOMPARE(session->preset, std::optional(SessionPreset::photo));
        QVERIFY(session->hasOutput(CameraOutputKind::photo));
        // Each begun configuration must have been committed by the time apply finishes.
        QCOMPARE(session->openConfigurations, 0);

        const TorchReport second = finish(torch.apply(true, 0.3f));
        QCOMPARE(second.level, 0.3f);
        QCOMPARE(backend.sessionsCreated(), 1);
        // One device lock per lighting: two calls, two locks, while the session count stays at 1.
        QCOMPARE(camera->lockCount, 2);
        QCOMPARE(camera->litLevel, 0.3f);

        // Off: torch off, session stopped and dropped; the camera is still known.
        const TorchReport off = finish(torch.apply(false, 0.3f));
        QCOMPARE(off.status, QStringLiteral("已关闭"));
        QVERIFY(!camera->torchLit);
        QVERIFY(!session->isRunning());
        // A count of 1 means this test's pointer is the last owner. The literal is long because
        // QCOMPARE needs both sides to have the same type and use_count returns long.
        QCOMPARE(session.use_count(), 1L); // the tester let go of it

        // The next lighting builds a new session.
        finish(torch.apply(true, 0.02f));
        QCOMPARE(backend.sessionsCreated(), 2);
        QVERIFY(camera->torchLit);
    }

    void presetFallsBackToHigh()
    {
        FakeCameraBackend backend;
        backend.addCamera(CameraPosition::back);
        backend.configureSession = [](FakeCameraSession& session) {
            // With only high accepted, the preferred photo preset is refused and the fallback must
            // be taken.
            session.acceptedPresets = {SessionPreset::high};
            session.acceptsPhotoOutput = false;
        };
        RearTorch torch(backend);
        const TorchReport report = finish(torch.apply(true, 0.02f));
        QVERIFY(report.isOn); // lit without a photo output
        QCOMPARE(backend.lastSession()->preset, std::optional(SessionPreset::high));
    }

    void stoppedSessionIsRestarted()
    {
        FakeCameraBackend backend;
        backend.addCamera(CameraPosition::back);
        RearTorch torch(backend);
        finish(torch.apply(true, 0.02f));
        const auto session = backend.lastSession();
        session->stopBySystem();
        QVERIFY(finish(torch.apply(true, 0.05f)).isOn);
        // The same session was started twice: once when built and once after the system stopped
        // it.
        QCOMPARE(session->startCount, 2);
        QCOMPARE(backend.sessionsCreated(), 1);

        // A restart that fails says so and drops the session; the next lighting builds a new one.
        session->stopBySystem();
        // Set on the existing session only, so the replacement built by the last apply starts
        // normally.
        session->failsToStart = true;
        const TorchReport report = finish(torch.apply(true, 0.05f));
        QCOMPARE(report.error,
                 std::optional(QStringLiteral("相机会话没有跑起来，无法验手电筒。")));
        QCOMPARE(session.use_count(), 1L);
        QVERIFY(finish(torch.apply(true, 0.05f)).isOn);
        QCOMPARE(backend.sessionsCreated(), 2);
    }

    void sessionThatDoesNotRunIsDropped()
    {
        FakeCameraBackend backend;
        auto camera = backend.addCamera(CameraPosition::back);
        backend.configureSession = [](FakeCameraSession& session) { session.startsLate = true; };
        // The session is fetched below only after the failed apply, when RearTorch has already
        // dropped it, so the backend is told to keep it.
        backend.keepsSessions = true;
        RearTorch torch(backend);
        const TorchReport report = finish(torch.apply(true, 0.02f));
        QCOMPARE(report.error, std::optional(QStringLiteral("相机会话没有跑起来，无法验手电筒。")));
        const auto session = backend.lastSession();
        session->comeUp();
        QVERIFY(!session->isRunning()); // stopped, so it does not come up with nobody holding it

        // Dropped: the next lighting builds a new session instead of reusing that one.
        backend.configureSession = {};
        // With the hook cleared, the new session starts without delay.
        QVERIFY(finish(torch.apply(true, 0.02f)).isOn);
        QCOMPARE(backend.sessionsCreated(), 2);
        QVERIFY(camera->torchLit);
    }

    void cameraThatHangsIsGivenUp()
    {
        FakeCameraBackend backend;
        backend.addCamera(CameraPosition::back);
        RearTorch torch(backend);
        finish(torch.apply(true, 0.02f));
        const auto hung = backend.lastSession();
        // The stall hits the running check on the reuse path, since the session is already built.
        // The report must still arrive, with the requested 0.05 and a text different from that of
        // a failed start.
        hung->stallsOn = {QStringLiteral("isRunning")};
        const TorchReport report = finish(torch.apply(true, 0.05f));
        QVERIFY(!report.isOn);
        QCOMPARE(report.level, 0.05f);
        QCOMPARE(report.status, QStringLiteral("相机没跑起来"));
        QCOMPARE(report.error, std::optional(QStringLiteral("后摄会话没有处于运行。请再试一次。")));
        QCOMPARE(hung.use_count(), 1L); // given up

        // The next lighting builds afresh.
        QVERIFY(finish(torch.apply(true, 0.05f)).isOn);
        QCOMPARE(backend.sessionsCreated(), 2);

        // A shutdown whose session does not stop in time still reports off and lets go of it.
        backend.lastSession()->stallsOn = {QStringLiteral("stop")};
        const TorchReport off = finish(torch.shutdown());
        QVERIFY(!off.isOn);
        QCOMPARE(off.status, QStringLiteral("已关闭"));
        QVERIFY(!off.error);
        QVERIFY(finish(torch.apply(true, 0.05f)).isOn);
        QCOMPARE(backend.sessionsCreated(), 3);
    }

    void failedInputIsRetriedFromScratch()
    {
        FakeCameraBackend backend;
        auto camera = backend.addCamera(CameraPosition::back);
        camera->inputError = QStringLiteral("Device busy");
        RearTorch torch(backend);
        for (int attempt = 1; attempt <= 2; ++attempt) {
            const TorchReport report = finish(torch.apply(true, 0.02f));
            QCOMPARE(report.status, QStringLiteral("手电筒不可用"));
            QVERIFY(report.error->startsWith(QStringLiteral("后摄打不开：")));
            // Attempt 1 expects one input and one session, attempt 2 expects two of each: neither
            // the failure nor the half-built session is carried over.
            QCOMPARE(camera->inputsOpened, attempt);
            QCOMPARE(backend.sessionsCreated(), attempt);
        }
    }

    void shutdownReport()
    {
        FakeCameraBackend backend;
        auto camera = backend.addCamera(CameraPosition::back);
        RearTorch torch(backend);

        const TorchReport before = finish(torch.shutdown());
        QVERIFY(!before.isOn);
        QCOMPARE(before.level, 0.0f);
        QVERIFY(!before.supportsLevel); // no camera known yet
        QCOMPARE(before.status, QStringLiteral("已关闭"));
        QVERIFY(!before.error);
        // A shutdown before any lighting must leave the device alone, although the backend does
        // have a camera.
        QCOMPARE(camera->lockCount, 0);

        finish(torch.apply(true, 0.5f));
        const auto session = backend.lastSession();
        const TorchReport after = finish(torch.shutdown());
        QVERIFY(after.supportsLevel); // the camera is still known though the session is gone
        // Shutdown reports level 0.0, unlike switching off through apply, which echoes the
        // requested level.
        QCOMPARE(after.level, 0.0f);
        QVERIFY(!camera->torchLit);
        QVERIFY(!session->isRunning());

        // A lock that fails while switching off still drops the session.
        finish(torch.apply(true, 0.5f));
        const auto second = backend.lastSession();
        // Set after the torch is lit, so that only the switch-off meets the failing lock.
        camera->lockError = QStringLiteral("Device locked");
        finish(torch.shutdown());
        QVERIFY(!second->isRunning());
    }

    void resumesTheCallerOnItsThread()
    {
        FakeCameraBackend backend;
        backend.addCamera(CameraPosition::back);
        RearTorch torch(backend);
        Outcome<TorchReport> outcome(torch.apply(true, 0.02f));
        // The result must not be ready when apply returns; it arrives during wait, and on the
        // thread that made the call.
        QVERIFY(!outcome.isDone()); // never inline
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.resumedOn(), QThread::currentThread());
    }
};

// The moc include after this is needed because a Q_OBJECT class is defined in a source file;
// without it the class's meta-object code would be missing at link time.
SOMVALE_TEST(TestRearTorch)
#include "test_rear_torch.moc"
