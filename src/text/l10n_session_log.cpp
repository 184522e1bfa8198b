/*
 * Words the session log lines, the desktop notifications and the camera session errors in English
 * or Chinese. The methods only return text; writing a log line or posting a notification is left
 * to the caller. Fixed phrases come from pick, and lines with numbers inside them branch on
 * isChinese so that each language keeps its own phrasing and units. Torch and fill-light lines
 * borrow fillName, torchText and torchOffNow, so a wording change there shows up in the log as
 * well.
 */
#include "l10n.h"

#include "core/text.h"

namespace somvale {

QString L10n::logOpened() const
{
    return pick(u"Opened Somvale", u"打开了Somvale");
}

QString L10n::logStarted() const
{
    return pick(u"Started guard", u"开始守护");
}

QString L10n::logStopped() const
{
    return pick(u"Stopped guard", u"停止守护");
}

QString L10n::logStoppedDuringAlarm() const
{
    return pick(u"Stopped guard while the alarm sounded. The rest of the night is not guarded.",
                u"在响铃时停止了守护，今晚余下的时间没有守护");
}

QString L10n::logLeft() const
{
    return pick(u"Guard ended. Camera and alarm off.", u"守护结束，相机和铃声已停");
}

QString L10n::logLeftLight() const
{
    return pick(u"Camera and light off.", u"相机和补光已停");
}

QString L10n::logResumedAfterInactive() const
{
    return pick(u"Back in the foreground. Monitoring again.", u"回到前台，继续监测");
}

QString L10n::logCameraNotFound() const
{
    return pick(u"No camera found. Did not start.", u"没有找到摄像头，没有开始");
}

QString L10n::logCameraNoRights() const
{
    return pick(u"No rights on the camera device (video group). Did not start.",
                u"没有摄像头设备的权限（video 组），没有开始");
}

QString L10n::logTorchOff() const
{
    return pick(u"Torch off", u"手电筒已关");
}

QString L10n::logAlarmStopped() const
{
    return pick(u"Sound stopped. Guard continues.", u"停止铃声，守护还在继续");
}

QString L10n::logAlarmSilent() const
{
    return pick(u"The siren did not play. Check the sound output and its volume, and allow notifications.",
                u"铃声没有播出来。请检查声音输出和音量，并允许通知。");
}

QString L10n::cameraResumed() const
{
    return pick(u"Camera session resumed", u"相机会话已恢复");
}

QString L10n::appWillStop() const
{
    return pick(u"App will exit", u"应用将退出");
}

QString L10n::appWillStopDisplayGone() const
{
    return pick(u"App will exit: the display went away", u"应用将退出：显示服务已断开");
}

QString L10n::notifyAlarmTitle() const
{
    return pick(u"Mask may be off", u"面罩可能脱落");
}

// Names the button and the Space shortcut literally, and says the shortcut works inside the
// window, so both strings have to follow a change to either control.
QString L10n::notifyAlarmBody() const
{
    return pick(u"Put the mask back on, then press \"Stop the sound\" in the Somvale window (Space there stops it too).",
                u"请戴回面罩，再到 Somvale 窗口里点「停止铃声」（在窗口里按空格键也能停）。");
}

// Worded for the moment before sleep; notifyWokeTitle is the one for after waking.
QString L10n::notifySleptTitle() const
{
    return pick(u"Guard ended: the computer is going to sleep", u"守护已结束：电脑要睡眠了");
}

QString L10n::notifySleptBody() const
{
    return pick(u"The camera and the siren are off while the computer sleeps. Nothing watches the mask until a "
                u"night starts again.",
                u"电脑睡眠时相机和铃声都关着。再次开始守护之前，没有人看着面罩。");
}

QString L10n::notifyWokeTitle() const
{
    return pick(u"The night ended when the computer went to sleep", u"电脑睡眠时守护已结束");
}

QString L10n::notifyWokeBody() const
{
    return pick(u"Nothing watched the mask while it slept. Press Start guard to watch again.",
                u"睡眠期间没有守护。要继续守护，请点开始守护。");
}

QString L10n::logWokeNewNight() const
{
    return pick(u"The computer woke from sleep. Starting a new night.", u"电脑从睡眠中醒来，重新开始守护");
}

// attempt is printed as given, so the count has to start at 1 for the first retry to read "try 1".
QString L10n::logAutoStartRetry(int attempt) const
{
    if (isChinese())
        return u"守护还没有运行，自动再次开始（第 " % QString::number(attempt) % u" 次）";
    return u"No night is running yet. Starting the guard again by itself (try " % QString::number(attempt) %
           u").";
}

// The order in which records are given up is fixed text here, so it has to follow the order the
// writer really uses.
QString L10n::logRecordsBehind(int waiting) const
{
    if (isChinese())
        return u"磁盘太慢，记录跟不上：" % QString::number(waiting) % u" 条在等待写入；先舍弃照片，再舍弃旧的记录";
    return u"The disk is slow and the records fall behind: " % QString::number(waiting) %
           u" are waiting to be written. Stills are given up first, then the oldest event lines.";
}

// Both arguments are int, so swapping them compiles and reports the wrong losses: stills come
// first, then event lines. With 3 and 0 the English text ends in "3 stills and 0 event lines."; a
// zero is printed, not left out.
QString L10n::logRecordsCaughtUp(int droppedStills, int droppedEventLines) const
{
    if (isChinese())
        return u"记录已跟上；期间舍弃了 " % QString::number(droppedStills) % u" 张照片和 " %
               QString::number(droppedEventLines) % u" 条记录";
    return u"The records keep up again. Given up meanwhile: " % QString::number(droppedStills) % u" stills and " %
           QString::number(droppedEventLines) % u" event lines.";
}

QString L10n::logKeyInUse() const
{
    return pick(u"The language-model key is now in use.", u"大模型 Key 已生效，开始使用");
}

QString L10n::logFill(FillLightMode mode) const
{
    return pick(u"Fill light set to ", u"补光改为") % fillName(mode);
}

QString L10n::logTorchOn(const QString& status) const
{
    // A blank status gives no value here, and the line then reads "Torch: Off"; otherwise the
    // trimmed status goes to torchText.
    const std::optional<QString> shown = Text::trimmedNonEmpty(status);
    // The brackets are needed because % binds tighter than ?:, which would otherwise take the
    // joined text as its condition.
    return pick(u"Torch: ", u"手电筒：") % (shown ? torchText(*shown) : torchOffNow());
}

QString L10n::logMic(bool granted) const
{
    if (granted)
        return pick(u"Microphone: allowed (on-device snore, not uploaded)", u"麦克风：已允许（本机听鼾，不上传）");
    return pick(u"Microphone: not allowed. Camera only.", u"麦克风：未允许，只看相机");
}

QString L10n::logMicNone() const
{
    return pick(u"Microphone: none found. Camera only.", u"麦克风：没有找到，只看相机");
}

// Waiting for an answer is kept apart from logMicNone, because a microphone may still turn up and
// logMicAppeared then has the wording for it.
QString L10n::logMicNotKnownYet() const
{
    return pick(u"Microphone: not known yet (the sound server has not answered). Camera only until it does.",
                u"麦克风：还不知道（声音服务没回应），回应前只看相机");
}

QString L10n::logMicAppeared() const
{
    return pick(u"Microphone: found. Snore listening starts now.", u"麦克风：找到了，现在开始听鼾");
}

QString L10n::logNotify(bool granted) const
{
    if (granted)
        return pick(u"Notifications: allowed (mask-off alert)", u"通知：已允许（脱落时提醒）");
    return pick(u"Notifications: not allowed. The in-app siren can still play.", u"通知：未允许。应用内铃声仍会响。");
}

QString L10n::logSirenNoOutput() const
{
    return pick(u"Sound: no output. The siren cannot play.", u"声音：没有输出，铃声响不了");
}

// For when sound output and notifications are both missing. The refusal line from logNotify would
// point to an in-app siren that cannot play in this case.
QString L10n::logNobodyReached() const
{
    return pick(u"Nothing can wake you: no sound output and no notifications. The guard still watches and logs.",
                u"叫不醒你：没有声音输出，也不能通知。守护仍在看、仍在记录。");
}

QString L10n::logNotifyFailed(const QString& message) const
{
    return pick(u"Notification request failed: ", u"通知权限申请失败：") % trimmedOrUnknown(message);
}

// The three times share one type, so the compiler cannot catch a wrong order: judging, capture to
// judgement, whole round. With 812, 1500 and 2100 the English line ends in "judge 812 ms
// capture-to-judge 1500 ms  round 2100 ms".
QString L10n::logRound(const QString& time, const QString& result, std::int64_t inferMs,
                       std::int64_t captureToJudgeMs, std::int64_t roundMs) const
{
    // result is inserted as given, so it has to be in the current language already.
    const QString head = time % u"  " % result;
    if (isChinese())
        return head % u"  判定" % QString::number(inferMs) % u"ms  拍到判定" % QString::number(captureToJudgeMs)
               % u"ms  整轮" % QString::number(roundMs) % u"ms";
    return head % u"  judge " % QString::number(inferMs) % u" ms  capture-to-judge "
           % QString::number(captureToJudgeMs) % u" ms  round " % QString::number(roundMs) % u" ms";
}

QString L10n::logAlarm(const QString& reason) const
{
    // A blank reason is replaced, so the English line reads "Alarm: Mask may be off" instead of
    // ending at the colon.
    const QString shown = Text::trimmedNonEmpty(reason).value_or(pick(u"Mask may be off", u"可能脱落"));
    return pick(u"Alarm: ", u"响铃：") % shown;
}

QString L10n::logSample(const QString& result) const
{
    return pick(u"Sample saved: ", u"已拍样张：") % result;
}

// percent is a whole number such as 30, not a fraction. The % inside the quotes is printed, while
// those outside join the pieces.
QString L10n::volumeLow(std::int64_t percent) const
{
    if (isChinese())
        return u"媒体音量大约 " % QString::number(percent)
               % u"%。请把音量调大，否则可能叫不醒。应用不会自己改系统音量。";
    return u"Media volume is about " % QString::number(percent)
           % u"%. Turn it up or the alarm may not wake you. The app does not change the system volume itself.";
}

QString L10n::cameraInterrupted(const QString& detail) const
{
    return pick(u"Camera session interrupted ", u"相机会话中断 ") % detail;
}

QString L10n::cameraRuntime(const QString& detail) const
{
    return pick(u"Camera runtime error ", u"相机运行出错 ") % detail;
}

} // namespace somvale
