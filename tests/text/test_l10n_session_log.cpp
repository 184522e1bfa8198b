/*
 * Pins the lines written for a session's log, together with the camera and volume warnings and the
 * body of the alarm notification. lines_data() calls the catalogue while it fills the table, so
 * lines() compares two finished strings a row. The notification test works the other way round:
 * its table holds a language, and the slot builds the catalogue and looks for parts of the body
 * instead of the whole.
 */
#include "devices/torch_report.h"
#include "text/l10n.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;
using namespace Qt::StringLiterals;

namespace {

const L10n en(AppLanguage::en);
const L10n zh(AppLanguage::zh);

} // namespace

class TestL10nSessionLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lines_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        // The three durations come in the order judge, capture to judge, whole round, all in
        // milliseconds. The next row shows that they are printed as given, -1 and 0 included, and
        // that the Chinese line puts no blank before the unit.
        QTest::newRow("round en") << en.logRound(u"23:01:02.345"_s, u"Mask on"_s, 812, 1630, 2104)
                                  << u"23:01:02.345  Mask on  judge 812 ms  capture-to-judge 1630 ms  round 2104 ms"_s;
        QTest::newRow("round zh") << zh.logRound(u"23:01:02.345"_s, u"面罩正常"_s, -1, 0, 99)
                                  << u"23:01:02.345  面罩正常  判定-1ms  拍到判定0ms  整轮99ms"_s;
        // A blank status reads as off. Otherwise the ends are trimmed, and a blank inside, such as
        // the one in “已开 2%”, stays.
        QTest::newRow("torch blank status") << en.logTorchOn(u"  "_s) << u"Torch: Off"_s;
        QTest::newRow("torch blank status zh") << zh.logTorchOn(u"\n"_s) << u"手电筒：关着"_s;
        QTest::newRow("torch status trimmed") << zh.logTorchOn(u" 已开 2% \n"_s) << u"手电筒：已开 2%"_s;
        // The devices' texts read in the catalogue's language; a system message passes unchanged.
        QTest::newRow("torch level en") << en.logTorchOn(torchLevelStatus(0.02f)) << u"Torch: Torch 2%"_s;
        // The level is a fraction, so 0.02 becomes 2%. The label and the status behind it are both
        // put into the catalogue's language.
        QTest::newRow("torch level zh") << zh.logTorchOn(torchLevelStatus(0.02f)) << u"手电筒：手电筒 2%"_s;
        QTest::newRow("torch device text en")
            << en.logTorchOn(TorchTexts::onOffOnly.toString())
            << u"Torch: This light only switches on or off; it is fully on"_s;
        QTest::newRow("torch system message en") << en.logTorchOn(u"Device busy"_s) << u"Torch: Device busy"_s;
        // No reason, or blanks alone, gives the stock words, so the line does not end at the
        // colon.
        QTest::newRow("alarm empty en") << en.logAlarm(QString()) << u"Alarm: Mask may be off"_s;
        QTest::newRow("alarm blank zh") << zh.logAlarm(u" \t"_s) << u"响铃：可能脱落"_s;
        QTest::newRow("alarm trimmed") << en.logAlarm(u"  Cloud: mask off\n"_s) << u"Alarm: Cloud: mask off"_s;
        QTest::newRow("notify failed empty") << en.logNotifyFailed(u" "_s)
                                             << u"Notification request failed: Unknown"_s;
        QTest::newRow("notify failed zh") << zh.logNotifyFailed(u" denied \n"_s) << u"通知权限申请失败：denied"_s;
        // Unlike the alarm and torch lines above, the sample's text is not trimmed: its leading
        // blank follows the one after the colon, its line break is kept, and an empty text leaves
        // the label alone.
        QTest::newRow("sample untrimmed") << en.logSample(u" Mask on \n"_s) << u"Sample saved:  Mask on \n"_s;
        QTest::newRow("sample zh") << zh.logSample(QString()) << u"已拍样张："_s;
        // The mode is named with the words that fillName() gives for it in the settings tests.
        QTest::newRow("fill en") << en.logFill(FillLightMode::rearAmbient)
                                 << u"Fill light set to Your own light"_s;
        QTest::newRow("fill zh") << zh.logFill(FillLightMode::frontScreen) << u"补光改为白屏补光"_s;
        QTest::newRow("mic allowed") << en.logMic(true) << u"Microphone: allowed (on-device snore, not uploaded)"_s;
        QTest::newRow("mic refused zh") << zh.logMic(false) << u"麦克风：未允许，只看相机"_s;
        QTest::newRow("no mic en") << en.logMicNone() << u"Microphone: none found. Camera only."_s;
        // Called without a name, the line leaves out the whole part about listening through a
        // device, so no empty quotation marks remain.
        QTest::newRow("mic back, unnamed") << en.logMicListeningAgain() << u"Microphone: back. Snore listening goes on."_s;
        QTest::newRow("mic back through one")
            << en.logMicListeningAgain(u"USB-Mic"_s)
            << u"Microphone: back, listening through “USB-Mic”. Snore listening goes on."_s;
        QTest::newRow("mic back through one zh") << zh.logMicListeningAgain(u"USB-Mic"_s)
                                                 << u"麦克风：恢复了，现在用“USB-Mic”继续听鼾"_s;
        QTest::newRow("first mic back") << en.logMicSwitchedBack(u"USB-Mic"_s)
                                        << u"Microphone: “USB-Mic” is back. Snore listening goes on through it."_s;
        QTest::newRow("first mic back zh") << zh.logMicSwitchedBack(u"USB-Mic"_s) << u"麦克风：“USB-Mic”回来了，改用它继续听鼾"_s;
        QTest::newRow("mic muted") << en.logMicMuted(u"USB-Mic"_s)
                                   << u"Microphone: “USB-Mic” is muted. No snore listening until it is unmuted."_s;
        QTest::newRow("mic muted zh") << zh.logMicMuted(u"USB-Mic"_s) << u"麦克风：“USB-Mic”被静音了，取消静音前听不到鼾声"_s;
        QTest::newRow("mic unmuted") << en.logMicUnmuted(u"USB-Mic"_s)
                                     << u"Microphone: “USB-Mic” is unmuted. Snore listening goes on."_s;
        QTest::newRow("mic unmuted zh") << zh.logMicUnmuted(u"USB-Mic"_s) << u"麦克风：“USB-Mic”取消静音了，继续听鼾"_s;
        QTest::newRow("no camera en") << en.logCameraNotFound() << u"No camera found. Did not start."_s;
        QTest::newRow("no camera rights zh") << zh.logCameraNoRights()
                                             << u"没有摄像头设备的权限（video 组），没有开始"_s;
        QTest::newRow("notify allowed zh") << zh.logNotify(true) << u"通知：已允许（脱落时提醒）"_s;
        QTest::newRow("notify refused")
            << en.logNotify(false) << u"Notifications: not allowed. The in-app siren can still play."_s;
        // The number is already a percentage and goes in unscaled; 0 in the next row is shown as
        // 0%, with no wording of its own.
        QTest::newRow("volume en")
            << en.volumeLow(25)
            << u"Media volume is about 25%. Turn it up or the alarm may not wake you. The app does not change the "
               u"system volume itself."_s;
        QTest::newRow("volume zh")
            << zh.volumeLow(0)
            << u"媒体音量大约 0%。请把音量调大，否则可能叫不醒。应用不会自己改系统音量。"_s;
        // The detail goes in untrimmed after a blank, so “ -11800” in the next row ends up with
        // two blanks before it.
        QTest::newRow("interrupted keeps detail")
            << en.cameraInterrupted(u"interrupted: 3 "_s) << u"Camera session interrupted interrupted: 3 "_s;
        QTest::newRow("runtime zh") << zh.cameraRuntime(u" -11800"_s) << u"相机运行出错  -11800"_s;
    }
    void lines()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // The alarm's notification says where the sound is stopped: the window's "Stop the sound" button,
    // by the button's own label, or Space there.
    void alarmNotificationSaysWhereToStop_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("space");
        QTest::newRow("en") << AppLanguage::en << u"Space"_s;
        QTest::newRow("zh") << AppLanguage::zh << u"空格"_s;
    }
    void alarmNotificationSaysWhereToStop()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, space);
        const L10n text(language);
        const QString body = text.notifyAlarmBody();
        // Takes the label from stopSound() and not from a copy of it, so a button renamed without
        // the notification text fails here. The body is passed as the failure message, as a bare
        // contains() would not show what was searched.
        QVERIFY2(body.contains(text.stopSound()), qPrintable(body));
        // The window is found by the app's name plus the language's own word for it, the blank
        // between them included.
        QVERIFY2(body.contains(text.appName() + (language == AppLanguage::en ? u" window"_s : u" 窗口"_s)),
                 qPrintable(body));
        QVERIFY2(body.contains(space), qPrintable(body));
    }
};

SOMVALE_TEST(TestL10nSessionLog)
#include "test_l10n_session_log.moc"
