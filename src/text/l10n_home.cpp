/*
 * Builds the texts that show the state of the guard in English or Chinese: fixed labels and
 * notices, plus lines put together from values the caller passes in. headline picks one short
 * status by priority, and detail builds a longer line from lightDetail, the last reason and the
 * snore text. Fixed texts go through pick; where values sit inside a sentence, several methods
 * test isChinese and write each language whole.
 */
#include "l10n.h"

#include "capture_readout.h"

namespace somvale {

QString L10n::appName() const
{
    return QStringLiteral("Somvale");
}

QString L10n::disclaimer() const
{
    return pick(u"A sleep reminder, not a medical device. It cannot promise to catch every mask leak.",
                u"睡眠辅助提醒，不是医疗设备，也不能保证每次都发现面罩脱落。");
}

QString L10n::foregroundLimit() const
{
    return pick(u"Photos, mask checks, and the alarm go on while the window is minimised or covered and while the "
                u"screen is locked. Only the computer going to sleep ends a night, so switch automatic suspend off "
                u"on the computer by the bed.",
                u"窗口最小化、被挡住或锁屏时，拍照、看面罩和响铃都照常进行。只有电脑睡眠会结束守护，"
                u"请关掉床边这台电脑的自动睡眠。");
}

QString L10n::start() const
{
    return pick(u"Start guard", u"开始守护");
}

QString L10n::stop() const
{
    return pick(u"Stop guard", u"停止守护");
}

QString L10n::stopSound() const
{
    return pick(u"Stop the sound", u"停止铃声");
}

QString L10n::soundStoppedHere() const
{
    return pick(u"Sound stopped. Guard goes on. Stop guard is at the top.",
                u"铃声已停，守护还在继续。停止守护在最上面。");
}

// reasons goes inside brackets, so it should be a clause without a full stop. Both values are
// joined with % rather than arg(), so a "%1" in a path or reason stays as it is.
QString L10n::noJudgeNotice(const QString& reasons, const QString& secretsFile) const
{
    if (isChinese())
        return u"现在开始的话，照片无法判定（" % reasons % u"），发现不了面罩脱落。开始前请把 MiniMax Key 写进 "
               % secretsFile % u"，写成 {\"MINIMAX_API_KEY\": \"…\"}，只让本人可读（权限 600）；"
               u"或者设置环境变量 MINIMAX_API_KEY。";
    return u"A night started now could not judge any still (" % reasons
           % u"), so it would not notice a mask-off. Before you start, put the MiniMax key in " % secretsFile
           % u" as {\"MINIMAX_API_KEY\": \"…\"}, readable by you only (chmod 600), or set MINIMAX_API_KEY.";
}

QString L10n::lastCaptureTitle() const
{
    return pick(u"Latest frame", u"最近一张");
}

QString L10n::capturedLabel() const
{
    return pick(u"Captured", u"拍摄时间");
}

QString L10n::resultWord() const
{
    return pick(u"Result", u"结果");
}

QString L10n::takingFirst() const
{
    return pick(u"Taking the first photo…", u"正在拍第一张…");
}

// The minute is fixed wording here, in settleDone and in maskSeenWhileSettling, while
// settleHeadline shows a count passed in; a changed settle time has to be changed in these texts
// too.
QString L10n::settleDetail() const
{
    return pick(u"For this minute, sitting up to fix the tubing will not ring.",
                u"这一分钟内，坐在床边整理管路也不会因为没戴面罩响铃。");
}

QString L10n::settleDone() const
{
    return pick(u"The lie-down minute is over. Mask-off alarms are on.", u"躺好时间到了，开始看面罩有没有脱落。");
}

QString L10n::maskSeenWhileSettling() const
{
    return pick(u"The mask has been seen. The alarm stays off until the minute ends.",
                u"已经连续看到戴着面罩。这一分钟结束前仍然不响铃。");
}

QString L10n::aimAtPillow() const
{
    return pick(u"Aim at the pillow", u"对准枕头");
}

QString L10n::aimPreviewButton() const
{
    return pick(u"Look at the pillow", u"先看床头");
}

QString L10n::resumeUpload() const
{
    return pick(u"Mask is on", u"我戴好了");
}

QString L10n::headline(GuardPhase phase, bool alarming, std::int64_t failures, std::optional<FrameVote> vote,
                       bool unjudged, bool aimMissed) const
{
    // Phases without a running guard answer here, so alarming, failures and vote count only while
    // guarding.
    switch (phase) {
    case GuardPhase::idle:
        return pick(u"Not started", u"还没开始");
    case GuardPhase::stopped:
        return pick(u"Stopped", u"已停止");
    case GuardPhase::leftForeground:
        return pick(u"Ended when the computer slept", u"电脑睡眠，守护已停");
    case GuardPhase::guarding:
        break;
    }
    const QString checking = pick(u"Checking the mask", u"正在确认面罩");
    const QString aimCamera = pick(u"Aim the camera at the pillow", u"请先把摄像头对准枕头");
    // The order of the tests is the priority. An alarm comes first, so a vote of maskOn cannot
    // show the guard as normal while alarming is true.
    if (alarming)
        return pick(u"Mask may be off", u"可能脱落·请戴回");
    // Comes before the unjudged test: with failures at 5 and unjudged true the text asks to aim
    // the camera, with 4 it says the mask is being checked.
    if (failures >= 5)
        return aimCamera;
    // Must stand before the votes, or a maskOn vote would still read as normal while stills go
    // unjudged. An empty vote equals neither value below and ends at checking too.
    if (aimMissed || unjudged)
        return checking;
    if (vote == FrameVote::maskOn)
        return pick(u"Guard on · mask looks on", u"已守护·面罩正常");
    if (vote == FrameVote::noPerson)
        return aimCamera;
    return checking;
}

QString L10n::detail(GuardPhase phase, FillLightMode mode, bool torchOn, std::int64_t interval, bool alarming,
                     const std::optional<QString>& reason, const std::optional<QString>& snore) const
{
    switch (phase) {
    case GuardPhase::idle:
        return pick(u"Aim the camera at the pillow, then press start. The window may be minimised and the screen "
                    u"locked; only the computer going to sleep stops the guard.",
                    u"睡前把摄像头对准枕头，再点开始守护。窗口可以最小化，屏幕也可以锁上；只有电脑睡眠会停下守护。");
    case GuardPhase::stopped:
        return pick(u"The camera and the light are off. Press start when you are ready.",
                    u"相机和补光已关。准备好了再点开始守护。");
    case GuardPhase::leftForeground:
        return pick(u"The computer went to sleep, so the camera and the alarm stopped. Press start to guard again.",
                    u"电脑睡眠了，相机和铃声已停。要继续守护，请重新点开始守护。");
    case GuardPhase::guarding:
        break;
    }
    // An empty reason is the last still's own (empty) reason; only a missing readout shows takingFirst.
    const QString line = reason.has_value() ? *reason : takingFirst();
    // The snore line is a second item, not a continuation of the reason.
    QString snorePart;
    // The separator belongs to the snore text, so without one the line does not end in a bare dot.
    if (snore.has_value() && !snore->isEmpty())
        snorePart = u" · " % *snore;
    // The alarm text takes the place of the light and interval part. The English literal ends in a
    // space because line follows directly; the Chinese one has none.
    if (alarming)
        return pick(u"The sound keeps going until you stop it. Put the mask back on, then stop the sound. "
                    u"Photos continue. ",
                    u"铃声要你自己停。把面罩戴回去，再点停止铃声。守护还在拍照。")
               % line % snorePart;
    // In English, frontScreen at 30 seconds with the reason "Mask on." and the snore text "Quiet"
    // gives "White screen · every 30s. Point the screen at the pillow. Mask on. · Quiet".
    return lightDetail(mode, torchOn, interval) % u' ' % line % snorePart;
}

QString L10n::lightDetail(FillLightMode mode, bool torchOn, std::int64_t interval) const
{
    const QString seconds = QString::number(interval);
    // frontScreen wins over the torch: torchOn is not looked at in this mode. The last text, your
    // own lamp, covers every other mode with the torch off.
    if (mode == FillLightMode::frontScreen) {
        if (isChinese())
            return u"白屏补光 · 每 " % seconds % u" 秒一张。屏幕请朝向枕头。";
        return u"White screen · every " % seconds % u"s. Point the screen at the pillow.";
    }
    if (torchOn) {
        if (isChinese())
            return u"手电筒开着 · 每 " % seconds % u" 秒一张。别让光直射眼睛。";
        return u"Torch on · every " % seconds % u"s. Keep it out of the eyes.";
    }
    if (isChinese())
        return u"请自备小灯 · 每 " % seconds % u" 秒一张。";
    return u"Your own lamp · every " % seconds % u"s.";
}

QString L10n::settleHeadline(std::int64_t secondsLeft) const
{
    return pick(u"Lie down with the mask on (", u"请戴罩躺好（还剩 ") % QString::number(secondsLeft)
           % pick(u"s left)", u"s）");
}

// The ten in the text is written out, not read from a setting, so it has to follow the limit that
// stops uploads.
QString L10n::uploadNote(bool hasKey) const
{
    if (hasKey)
        return pick(u"Only a black, white, or badly blurred frame stays off the cloud. An uncertain frame is still "
                    u"sent. Ten mask-off results in a row stop uploads. Audio stays on this computer.",
                    u"全黑、全白或糊成一片才不上云。拿不准会照常上传判定。连续 10 次脱落会停下上传。声音只在本机判断。");
    return pick(u"No MiniMax key, so photos are not uploaded and the cloud cannot judge them. A confirmed snore can "
                u"still alarm.",
                u"还没有 MiniMax Key，照片不会上传，云端也无法判定。听鼾仍可在确认打呼后响铃。");
}

QString L10n::latencyLine(const CaptureReadout& readout) const
{
    const QString infer = QString::number(readout.inferMs);
    const QString toJudge = QString::number(readout.captureToJudgeMs);
    const QString round = QString::number(readout.roundMs);
    if (isChinese())
        return u"判定 " % infer % u"ms · 拍到判定 " % toJudge % u"ms · 整轮 " % round % u"ms";
    return u"Judge " % infer % u" ms · Capture to judge " % toJudge % u" ms · Round " % round % u" ms";
}

// The same figures as latencyLine without the leading "Judge" label: 120, 480 and 900 give "120 ms
// · Capture to judge 480 ms · Round 900 ms". Change both methods together.
QString L10n::latencyValue(const CaptureReadout& readout) const
{
    const QString infer = QString::number(readout.inferMs);
    const QString toJudge = QString::number(readout.captureToJudgeMs);
    const QString round = QString::number(readout.roundMs);
    if (isChinese())
        return infer % u"ms · 拍到判定 " % toJudge % u"ms · 整轮 " % round % u"ms";
    return infer % u" ms · Capture to judge " % toJudge % u" ms · Round " % round % u" ms";
}

QString L10n::lastJudgment(std::int64_t seconds) const
{
    return pick(u"Last result ", u"上次判定 ") % QString::number(seconds) % pick(u"s ago", u" 秒前");
}

QString L10n::resumeRemaining(std::int64_t count) const
{
    if (isChinese())
        return u"今晚还可恢复上传 " % QString::number(count) % u" 次（中午重置）";
    return QString::number(count) + u" upload resumes left tonight (resets at noon)";
}

} // namespace somvale
