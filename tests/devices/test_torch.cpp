/*
 * Drives the torch through FrameCapture on fake cameras and compares the returned TorchReport with
 * what the fake hardware ended up doing. torchTable sets up a back and a front camera, applies the
 * row's one Fault before, during or after the start, then calls setTorch and checks the report,
 * the lamps and the lock count. The other tests pin the rounding of the percentage text, the empty
 * default of the error, and the report that a start on the front camera gives.
 */
#include "devices/frame_capture.h"
#include "devices/torch_report.h"

#include "support/fake_camera.h"
#include "support/fake_camera_outcome.h"
#include "support/fake_scheduler.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// One camera knob changed from a back camera that takes torch levels.
enum class Fault {
    none,
    noStart,
    // Started normally, then stopped before the torch is asked for.
    stopped,
    // Both cameras are intact; the capture is started on the front one instead.
    front,
    // The camera standing in for the back one reports an unspecified position.
    webcam,
    noTorch,
    torchOnUnsupported,
    lockFails,
    refusesLevel,
    maxHalf
};

} // namespace

// The macro specializes a Qt template, so it must stand at global scope, outside the unnamed
// namespace that holds Fault.
Q_DECLARE_METATYPE(Fault)

class TestTorch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void levelStatusRoundsLikeC_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<QString>("status");
        QTest::newRow("0.02") << 0.02f << QStringLiteral("手电筒 2%");
        QTest::newRow("0.01") << 0.01f << QStringLiteral("手电筒 1%");
        QTest::newRow("1") << 1.0f << QStringLiteral("手电筒 100%");
        // Exact halves of the float product go to the even neighbour.
        QTest::newRow("0.025: 2.5 to 2") << 0.025f << QStringLiteral("手电筒 2%");
        QTest::newRow("0.045: 4.5 to 4") << 0.045f << QStringLiteral("手电筒 4%");
        // Here the even neighbour is the upper one. Always rounding halves down would fail this
        // row, and always rounding them up would fail the 2.5, 4.5 and 12.5 rows.
        QTest::newRow("0.035: 3.5 to 4") << 0.035f << QStringLiteral("手电筒 4%");
        QTest::newRow("0.125: 12.5 to 12") << 0.125f << QStringLiteral("手电筒 12%");
        QTest::newRow("0.337") << 0.337f << QStringLiteral("手电筒 34%");
    }
    void levelStatusRoundsLikeC()
    {
        QFETCH(float, level);
        QFETCH(QString, status);
        QCOMPARE(torchLevelStatus(level), status);
    }

    void reportWithoutErrorHasNone()
    {
        // The error is left out of the braces, so this checks the value it takes when nobody sets
        // it.
        const TorchReport report{true, 0.5f, true, QStringLiteral("手电筒 50%")};
        QVERIFY(!report.error.has_value());
    }

    void torchTable_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<float>("level");
        // isOn is what the report claims, while lit is what the fake lamps show; both are needed
        // to catch a report that disagrees with the hardware.
        QTest::addColumn<bool>("isOn");
        QTest::addColumn<float>("reportLevel");
        QTest::addColumn<bool>("supportsLevel");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("lit"); // the torch afterwards
        const std::optional<QString> none;

        // With no camera open the report repeats the requested level and claims no level support,
        // although the back camera here would take levels.
        QTest::newRow("before any start")
            << Fault::noStart << true << 0.3f << false << 0.3f << false << QStringLiteral("手电筒不可用")
            << std::optional(QStringLiteral("相机还没打开")) << false;
        // The lower limit of 0.01 applies to the reported level even when the request fails.
        QTest::newRow("before any start, clamped")
            << Fault::noStart << true << 0.0f << false << 0.01f << false << QStringLiteral("手电筒不可用")
            << std::optional(QStringLiteral("相机还没打开")) << false;
        // A stopped capture gives other texts than one that was never started.
        QTest::newRow("after stop") << Fault::stopped << true << 0.3f << false << 0.3f << false
                                    << QStringLiteral("相机没跑起来")
                                    << std::optional(QStringLiteral("相机会话没有处于运行")) << false;
        // On the front camera the request counts as off, not as failed: the level drops to 0
        // instead of repeating 0.3, and there is no error. A back camera without a torch, in the
        // next row, keeps 0.3 and gives an error.
        QTest::newRow("front camera") << Fault::front << true << 0.3f << false << 0.0f << false
                                      << QStringLiteral("已关闭") << none << false;
        QTest::newRow("no torch") << Fault::noTorch << true << 0.3f << false << 0.3f << false
                                  << QStringLiteral("这台机器没有手电筒")
                                  << std::optional(
                                         QStringLiteral("这个摄像头没有补光灯，开不了灯。"))
                                  << false;
        // Switching off still reports the requested 0.3 and the level support of the camera.
        QTest::newRow("switched off") << Fault::none << false << 0.3f << false << 0.3f << true
                                      << QStringLiteral("已关闭") << none << false;
        // This camera has a torch but does not support the on mode, which gives a different error
        // from having no torch. The requested 0 is again reported as 0.01.
        QTest::newRow("torch mode on unsupported")
            << Fault::torchOnUnsupported << true << 0.0f << false << 0.01f << false
            << QStringLiteral("不能打开手电筒")
            << std::optional(QStringLiteral("这个摄像头不支持开灯")) << false;
        // The error is the fake camera's own lock error, passed on unchanged.
        QTest::newRow("lock fails") << Fault::lockFails << true << 0.3f << false << 0.3f << false
                                    << QStringLiteral("设置失败")
                                    << std::optional(QStringLiteral("Device locked")) << false;
        // When the lamp refuses a level it is simply switched on. That counts as success without
        // an error, reported as full level 1 with no level support.
        QTest::newRow("level refused: plain on")
            << Fault::refusesLevel << true << 0.3f << true << 1.0f << false
            << QStringLiteral("这个灯只能开关，已开灯") << none << true;
        QTest::newRow("lit at 0.02") << Fault::none << true << 0.02f << true << 0.02f << true
                                     << QStringLiteral("手电筒 2%") << none << true;
        QTest::newRow("level 0 lit at 0.01") << Fault::none << true << 0.0f << true << 0.01f << true
                                             << QStringLiteral("手电筒 1%") << none << true;
        // Requests above the range are clamped to 1, as those below it are raised to 0.01.
        QTest::newRow("level 5 lit at 1") << Fault::none << true << 5.0f << true << 1.0f << true
                                          << QStringLiteral("手电筒 100%") << none << true;
        // A request of 0.8 meets a maximum of 0.5, and both the level and the text show the capped
        // 50%, not the wish.
        QTest::newRow("capped by the torch's maximum")
            << Fault::maxHalf << true << 0.8f << true << 0.5f << true << QStringLiteral("手电筒 50%") << none
            << true;
        // Asking for the back camera also finds one of unspecified position when no camera is
        // marked as back.
        QTest::newRow("webcam serving the back") << Fault::webcam << true << 0.02f << true << 0.02f << true
                                                 << QStringLiteral("手电筒 2%") << none << true;
    }
    void torchTable()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, enabled);
        QFETCH(float, level);
        QFETCH(bool, isOn);
        QFETCH(float, reportLevel);
        QFETCH(bool, supportsLevel);
        QFETCH(QString, status);
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, lit);

        FakeScheduler scheduler;
        FakeCameraBackend backend;
        auto camera =
            backend.addCamera(fault == Fault::webcam ? CameraPosition::unspecified : CameraPosition::back);
        auto front = backend.addCamera(CameraPosition::front);
        camera->torch = fault != Fault::noTorch;
        camera->torchOnSupported = fault != Fault::torchOnUnsupported;
        camera->refusesLevel = fault == Fault::refusesLevel;
        camera->maxLevel = fault == Fault::maxHalf ? 0.5f : 1.0f;
        FrameCapture capture(backend, scheduler);

        // Each start passes false for the torch, so a lamp lit afterwards was lit by setTorch. The
        // noStart rows skip this and meet a capture that has never run.
        if (fault != Fault::noStart)
            finish(capture.start(fault == Fault::front ? CameraPosition::front : CameraPosition::back, false,
                                 0.5f));
        if (fault == Fault::stopped)
            finish(capture.stop());
        // Set only after the start, so that setTorch is the call that runs into it.
        if (fault == Fault::lockFails)
            camera->lockError = QStringLiteral("Device locked");

        const TorchReport report = finish(capture.setTorch(enabled, level));
        QCOMPARE(report.isOn, isOn);
        QCOMPARE(report.level, reportLevel);
        QCOMPARE(report.supportsLevel, supportsLevel);
        QCOMPARE(report.status, status);
        QCOMPARE(report.error, error);
        // Both lamps are looked at, so a row expecting darkness also fails if the wrong camera
        // lights up.
        QCOMPARE(camera->torchLit || front->torchLit, lit);
        // A lamp that was only switched on was given no level, so there is nothing to compare with
        // the reported 1.
        if (lit && supportsLevel)
            QCOMPARE(camera->litLevel, reportLevel);
        // Locks and unlocks must balance whichever way setTorch ended, including the rows that
        // fail.
        QCOMPARE(camera->lockCount, camera->unlockCount);
    }

    void frontStartWithTorchWantedReportsOff()
    {
        FakeScheduler scheduler;
        FakeCameraBackend backend;
        backend.addCamera(CameraPosition::back);
        backend.addCamera(CameraPosition::front);
        FrameCapture capture(backend, scheduler);
        // Asks for the torch at 0.5 as part of the start. The report must match the front camera
        // row of torchTable: off, level 0 and no error.
        const TorchReport report = finish(capture.start(CameraPosition::front, true, 0.5f));
        QVERIFY(!report.isOn);
        QCOMPARE(report.level, 0.0f);
        QVERIFY(!report.supportsLevel);
        QCOMPARE(report.status, QStringLiteral("已关闭"));
        QVERIFY(!report.error);
    }
};

SOMVALE_TEST(TestTorch)
#include "test_torch.moc"
