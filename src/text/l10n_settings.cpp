/*
 * Provides the bilingual captions, values and hints for settings, computer status, sample photos
 * and logs. Most are fixed phrases from pick; the rest choose a text by torch capability,
 * fill-light mode or sound output state, or insert an address or path from the caller. The methods
 * do no checking of devices or permissions themselves, so the caller has to pick the one that fits
 * the state it found. pair then joins a caption to its value for display.
 */
#include "l10n.h"

#include "core/text.h"

namespace somvale {

QString L10n::settingsClosed() const
{
    return pick(u"Settings and this computer", u"设置与本机");
}

QString L10n::sectionLight() const
{
    return pick(u"Fill light", u"补光");
}

QString L10n::sectionPhone() const
{
    return pick(u"This computer", u"本机");
}

QString L10n::sectionPermissions() const
{
    return pick(u"Permissions", u"权限");
}

QString L10n::languageLabel() const
{
    return pick(u"Language", u"语言");
}

QString L10n::intervalLabel() const
{
    return pick(u"Capture interval", u"抓拍间隔");
}

QString L10n::brightnessLabel() const
{
    return pick(u"White-screen brightness", u"白屏亮度");
}

// The same levelSupported value should reach torchHint and fillHint, or the switch would offer an
// adjustable level while the hints describe a plain on-off light.
QString L10n::torchSwitch(bool levelSupported) const
{
    if (levelSupported)
        return pick(u"Torch (adjustable, off by default)", u"手电筒（可调强弱，默认关）");
    return pick(u"Torch (off by default)", u"手电筒（默认关）");
}

QString L10n::torchLevelLabel() const
{
    return pick(u"Torch level", u"手电筒档位");
}

// The 2% suggestion and the 1% lower end are part of the text, so a change to the slider's range
// has to be made here as well.
QString L10n::torchHint(bool levelSupported) const
{
    if (levelSupported)
        return pick(u"2% is the overnight suggestion. The slider goes down to about 1%. A light that can only switch "
                    u"on or off turns fully on. Most webcams have no torch.",
                    u"过夜建议 2%。滑条最低约 1%。灯如果只能开关，会自动开到全亮，不会把开关关掉。多数摄像头没有手电筒。");
    return pick(u"A webcam's light only switches on or off: when lit, it is fully on. Most webcams have no torch.",
                u"摄像头的灯只能开关，打开就是全亮。多数摄像头没有手电筒。");
}

QString L10n::relayStatus(const QString& relayHost) const
{
    return pick(u"Cloud: official relay at ", u"云端：官方中转 ") % relayHost
           % pick(u". No MiniMax key in the app.", u"，程序里不含 MiniMax Key。");
}

// The key is not a parameter, so this line cannot reveal it; only the address the stills go to is
// passed in.
QString L10n::keyStatusReady(const QString& address) const
{
    return pick(u"Cloud: relay off. The MiniMax key (from MINIMAX_API_KEY or secrets.json) is set and hidden here. "
                u"Guard sends stills to ",
                u"云端：中转已关闭。MiniMax Key 已配置（来自 MINIMAX_API_KEY 或 secrets.json），这里不显示。"
                u"守护时照片会发给 ")
           % address % pick(u" and does not write the key into the log.", u"，不会把 Key 写进日志。");
}

// The variable name and the file path are typed out, so they must match where the key is actually
// read from.
QString L10n::keyStatusEmpty() const
{
    return pick(u"Cloud: relay off, and no MiniMax key. Set MINIMAX_API_KEY, or put it in "
                u"~/.config/Somvale/secrets.json (readable by you only). Without a key, stills are not uploaded.",
                u"云端：中转已关闭，也没有 MiniMax Key。请设置 MINIMAX_API_KEY，或写进 "
                u"~/.config/Somvale/secrets.json（仅本人可读）。没有 Key 时照片不会上传。");
}

QString L10n::micButton() const
{
    return pick(u"Allow microphone (on-device snore)", u"申请麦克风（本机听鼾）");
}

QString L10n::notifyButton() const
{
    return pick(u"Allow notifications (mask-off alert)", u"申请通知（脱落时提醒）");
}

QString L10n::healthTitle() const
{
    return pick(u"Computer status", u"本机状态");
}

QString L10n::calibrateTitle() const
{
    return pick(u"Sample photos with the mask", u"拍几张戴着面罩的样子");
}

QString L10n::logsTitle() const
{
    return pick(u"View logs", u"查看日志");
}

// The text makes promises the scoring has to keep: a low score does not stop a guard, and a
// missing battery temperature counts as unknown.
QString L10n::healthComingSoon() const
{
    return pick(u"The monitoring score is only a hint. It does not stop the guard. When battery temperature is "
                u"unavailable it counts as unknown.",
                u"监测健康分只作参考，不会因此停下守护。读不到电池温度时，这一项按未知计入。");
}

// The 12 is fixed in both strings and appears again in logsDiskHint, so a change to how many
// frames are kept means editing both methods.
QString L10n::baselineComingSoon() const
{
    return pick(u"Opening this page does not open the camera. Frames from a guard stay on this computer (the latest "
                u"12, plus results) and those files are not uploaded. The button below takes one photo and closes the "
                u"camera again.",
                u"打开这一页不会打开相机。守护时拍下的画面留在本机（最近 12 张和结果），不上传这些文件。"
                u"要单独拍一张，点下面的按钮，拍完就关相机。");
}

QString L10n::sampleWhileGuarding() const
{
    return pick(u"Guard is running. Frames are saved automatically. Press refresh. Opening this page does not start "
                u"another camera.",
                u"守护进行中。样张会自动留下，点刷新即可。打开这一页不会再开一路相机。");
}

QString L10n::captureSample() const
{
    return pick(u"Take one sample photo", u"现在拍一张样张");
}

QString L10n::refreshSamples() const
{
    return pick(u"Refresh samples", u"刷新样张");
}

QString L10n::samplesEmpty() const
{
    return pick(u"No sample frames yet.", u"还没有样张。");
}

QString L10n::logsComingSoon() const
{
    return pick(u"Above is this launch. Those lines leave memory when the app closes. The overnight file on this "
                u"computer stays, and it is not uploaded.",
                u"上面是这一次打开后的操作。关掉应用后，内存里的这几行会没掉，但夜间记录还在本机，不会上传。");
}

QString L10n::logsEmpty() const
{
    return pick(u"No log lines yet.", u"还没有日志。");
}

QString L10n::logsDiskTitle() const
{
    return pick(u"Overnight file", u"本机夜间记录");
}

// The limits are fixed text, not values passed in. The two twelves are unrelated: 12 hours is the
// wear reminder, which longWearReminder uses as its lowest figure, and 12 photos is the number of
// frames kept.
QString L10n::logsDiskHint(const QString& filePath) const
{
    const QString path = trimmedOrUnknown(filePath);
    if (isChinese())
        return u"文件在 " % path
               % u"。失败、熔断、识别次数到上限、连续佩戴满 12 小时都会记一行。不靠最近 12 张样张。大约保留 48 小时或 8MB。";
    return u"File: " % path
           % u". Failures, the circuit, a classify limit, and the 12-hour wear reminder are logged there. The latest "
             u"12 photos are not the history. About 48 hours, or 8MB.";
}

QString L10n::logsDiskEmpty() const
{
    return pick(u"No overnight file yet.", u"还没有写到本机的夜间记录。");
}

QString L10n::rowVersion() const
{
    return pick(u"Version", u"版本");
}

QString L10n::rowPhase() const
{
    return pick(u"Guard", u"守护");
}

QString L10n::rowFill() const
{
    return pick(u"Fill light", u"补光");
}

QString L10n::rowTorch() const
{
    return pick(u"Torch", u"手电筒");
}

QString L10n::rowCamera() const
{
    return pick(u"Camera access", u"相机权限");
}

QString L10n::rowDevice() const
{
    return pick(u"Device", u"设备");
}

QString L10n::rowBattery() const
{
    return pick(u"Battery", u"电量");
}

QString L10n::rowHealth() const
{
    return pick(u"Monitor score", u"监测健康分");
}

QString L10n::rowInterval() const
{
    return pick(u"Interval", u"抓拍间隔");
}

QString L10n::rowLastResult() const
{
    return pick(u"Latest result", u"最近结果");
}

QString L10n::rowCaptureTime() const
{
    return pick(u"Captured", u"拍摄时间");
}

QString L10n::rowLatency() const
{
    return pick(u"Judge time", u"判定耗时");
}

QString L10n::rowSoundOutput() const
{
    return pick(u"Sound output", u"声音输出");
}

QString L10n::rowSnore() const
{
    return pick(u"Microphone", u"麦克风");
}

QString L10n::rowKey() const
{
    return pick(u"Cloud key", u"云端 Key");
}

QString L10n::healthPending() const
{
    return pick(u"No sample yet", u"还没有样本");
}

QString L10n::keyYes() const
{
    return pick(u"Set", u"已配置");
}

QString L10n::relayShort() const
{
    return pick(u"Official relay", u"官方中转");
}

QString L10n::keyNo() const
{
    return pick(u"Not set", u"未配置");
}

// Pairs with keyNoRelayOff for a disabled relay; keyYes and keyNo leave the relay out, so using
// them there would hide that it is off.
QString L10n::keyYesRelayOff() const
{
    return pick(u"Set, relay off", u"已配置，中转已关闭");
}

QString L10n::keyNoRelayOff() const
{
    return pick(u"Not set, relay off", u"未配置，中转已关闭");
}

QString L10n::cameraAllowed() const
{
    return pick(u"Allowed", u"已允许");
}

QString L10n::cameraBlocked() const
{
    return pick(u"No rights on the device (video group)", u"没有设备权限（video 组）");
}

QString L10n::cameraNoneFound() const
{
    return pick(u"None found", u"没有找到");
}

QString L10n::cameraNotAsked() const
{
    return pick(u"Not asked yet", u"还没问过");
}

QString L10n::valueUnknown() const
{
    return pick(u"Unknown", u"未知");
}

// logTorchOn also uses this word when the torch status is blank, so it has to read well after
// "Torch: ".
QString L10n::torchOffNow() const
{
    return pick(u"Off", u"关着");
}

QString L10n::batteryUnknown() const
{
    return pick(u"Unavailable", u"读不到");
}

QString L10n::micGranted() const
{
    return pick(u"Microphone: allowed. Snore stays on this computer and is not uploaded.",
                u"麦克风：已允许。听鼾只在本机算，不上传声音。");
}

QString L10n::micDenied() const
{
    return pick(u"Microphone: not allowed. Snore stays off. The camera can still guard.",
                u"麦克风：未允许。听鼾不会开，相机监测不受影响。");
}

QString L10n::micNone() const
{
    return pick(u"Microphone: none found. Snore stays off. The camera can still guard.",
                u"麦克风：没有找到。听鼾不会开，相机监测不受影响。");
}

// The same finding as micNone without the sentence about the camera still guarding, for use where
// that cannot be promised.
QString L10n::micNoneNoCloud() const
{
    return pick(u"Microphone: none found. Snore stays off.", u"麦克风：没有找到。听鼾不会开。");
}

// This state can still change by itself, so the text says when listening will start instead of
// saying that snore stays off.
QString L10n::micNotKnownYet() const
{
    return pick(u"Microphone: the sound server has not answered yet. Snore listening starts once it lists a "
                u"microphone; the camera guards meanwhile.",
                u"麦克风：声音服务还没回应。等它报出麦克风就开始听鼾，相机照常监测。");
}

QString L10n::notifyGranted() const
{
    return pick(u"Notifications: allowed. A mask-off alert can be posted.", u"通知：已允许。面罩可能脱落时会通知你。");
}

// Promises that the siren plays, which would contradict sirenNoOutput; notifyDeniedAlone makes no
// such promise and suits that case.
QString L10n::notifyDenied() const
{
    return pick(u"Notifications: not allowed. The siren still plays.", u"通知：未允许。铃声仍会响。");
}

QString L10n::notifyDeniedAlone() const
{
    return pick(u"Notifications: not allowed.", u"通知：未允许。");
}

QString L10n::notificationPurpose() const
{
    return pick(u"Posts a notification when the mask may be off, so that it can wake you together with the siren.",
                u"面罩可能脱落时发通知，和铃声一起叫醒你。");
}

QString L10n::sirenNoOutput() const
{
    return pick(u"Sound: no working output. The siren cannot play.", u"声音：没有可用的输出，铃声响不了。");
}

// Separates outputs that can sound the siren from those that cannot: ready and suspended both can,
// because the siren wakes a sleeping output, while muted means there is an output but it would not
// be heard.
QString L10n::soundOutputValue(SoundOutputState state) const
{
    switch (state) {
    case SoundOutputState::ready:
        return pick(u"Ready", u"可用");
    case SoundOutputState::none:
        return pick(u"None. The siren cannot play.", u"没有，铃声响不了");
    case SoundOutputState::suspended:
        return pick(u"Asleep. The siren wakes it.", u"在休眠，铃声会唤醒它");
    case SoundOutputState::muted:
        return pick(u"Muted. The siren would not be heard.", u"已静音，铃声听不见");
    case SoundOutputState::notAnswering:
        return pick(u"The sound server does not answer", u"声音服务没有响应");
    // Shares the return below with a value outside the enumerators.
    case SoundOutputState::unknown:
        break;
    }
    return pick(u"Not known yet", u"还不知道");
}

QString L10n::cameraNotFound() const
{
    return pick(u"No camera found. Connect a camera, then start.", u"没有找到摄像头。请接上摄像头，再点开始守护。");
}

// A login session gets its groups when it starts, so a new membership has no effect on the current
// one. That is why the text puts a fresh login between adduser and starting.
QString L10n::cameraNoRights() const
{
    return pick(u"The camera cannot be opened: you have no rights on its device. On Debian, add yourself to the "
                u"video group (sudo adduser $USER video), log in again, then start.",
                u"打不开摄像头：你没有它的设备权限。Debian 上请把自己加入 video 组（sudo adduser $USER video），"
                u"重新登录后再点开始守护。");
}

// A mode other than frontScreen counts as the user's own light. logFill uses the same names, so
// the log and the settings text agree.
QString L10n::fillName(FillLightMode mode) const
{
    if (mode == FillLightMode::frontScreen)
        return pick(u"White screen", u"白屏补光");
    return pick(u"Your own light", u"自备光源");
}

// torchLevelSupported matters only outside frontScreen. The white-screen text says the torch stays
// off, so frontScreen with true still gives that text and mentions no torch level.
QString L10n::fillHint(FillLightMode mode, bool torchLevelSupported) const
{
    if (mode == FillLightMode::frontScreen)
        return pick(u"Start turns the window white at the brightness below, and the screen's backlight with it where "
                    u"the system lets the program set one. Stop, or the computer going to sleep, restores the "
                    u"previous brightness. The torch stays off. The camera takes a photo on the interval.",
                    u"开始守护后窗口整片变白，亮度按下面的设置；系统允许时，屏幕背光也一起调。停止或电脑睡眠后恢复原来的亮度。"
                    u"手电筒会关掉。摄像头按间隔拍照。");
    // Differs from the last text mainly by mentioning the slider, which would mislead for a torch
    // that can only be switched on or off.
    if (torchLevelSupported)
        return pick(u"Torch stays off unless you turn it on below. The slider sets the torch level. While guarding, "
                    u"the camera takes a photo on the interval.",
                    u"默认关手电筒，请自备光源。要补光或验强弱时，打开下面的手电筒，用滑条调强弱。"
                    u"守护时摄像头按间隔拍照。");
    return pick(u"Torch stays off unless you turn it on below. While guarding, the camera takes a photo on the "
                u"interval.",
                u"默认关手电筒，请自备光源。要补光时，打开下面的手电筒。守护时摄像头按间隔拍照。");
}

// Joins a caption and a value with the colon of the current language: "Battery" and "80%" give
// "Battery: 80%" in English. Only the value goes through trimmedOrUnknown; the label is used as
// given, so it must not be empty.
QString L10n::pair(const QString& label, const QString& value) const
{
    return label % pick(u": ", u"：") % trimmedOrUnknown(value);
}

} // namespace somvale
