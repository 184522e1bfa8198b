/*
 * Supplies the English and Chinese wording for frame results, upload pauses, cloud trouble, and
 * snore and alarm status. Fixed phrases go through pick, English first and Chinese second; phrases
 * with numbers are joined with %, and isChinese selects a whole sentence where the two languages
 * are built differently. storedResult runs the other way: it recognizes a result phrase in either
 * language and returns it in this object's language. It does so by calling the phrase methods and
 * resultLabel again, so their wording doubles as a lookup key.
 */
#include "l10n.h"

#include "policies/alarm_decision.h"
#include "policies/snore_snapshot.h"

#include <algorithm>

namespace somvale {

QString L10n::unjudged() const
{
    return pick(u"Not judged", u"未判定");
}

QString L10n::noKeyReason() const
{
    return pick(u"No cloud key. This frame was not uploaded.", u"没有云端 Key，这一张没有上传。");
}

QString L10n::sampleUnjudgedReason() const
{
    return pick(u"Sample photo, not judged", u"样张（未上云或尚未判定）");
}

// Translates by exact comparison with the current wording. With English selected, a stored "面罩脱落"
// matches the Chinese label for maskOff and comes back as "Mask off". After one of these phrases
// is reworded, text stored under the old wording no longer matches and is shown as it was saved.
QString L10n::storedResult(const QString& stored) const
{
    using Member = QString (L10n::*)() const;
    // Pointers to the result phrases that have no FrameVote behind them, callable on zh, en or
    // this object alike. A new phrase of this kind needs an entry here before it can follow a
    // language change.
    static constexpr Member results[] = {&L10n::unjudged,      &L10n::aimSoftResult,  &L10n::pausedResult,
                                         &L10n::localOnlyResult, &L10n::sampleFallbackResult};
    // Both languages are needed because the text may have been stored under a different setting
    // from the current one.
    const L10n zh(AppLanguage::zh);
    const L10n en(AppLanguage::en);
    for (const Member member : results) {
        if (stored == (zh.*member)() || stored == (en.*member)())
            return (this->*member)();
    }
    // The alarmed argument has to be false here. With true, resultLabel gives the mask-off label
    // for each vote, and the other three labels would go unrecognized.
    for (const FrameVote vote : {FrameVote::maskOn, FrameVote::maskOff, FrameVote::noPerson, FrameVote::uncertain}) {
        if (stored == zh.resultLabel(vote, false) || stored == en.resultLabel(vote, false))
            return resultLabel(vote, false);
    }
    return stored;
}

QString L10n::sampleFallbackResult() const
{
    return pick(u"Sample", u"样张");
}

QString L10n::aimSoftResult() const
{
    return pick(u"Aim looks off", u"镜头可能没对准");
}

QString L10n::aimSoftHint() const
{
    return pick(u"The camera may not be aimed. This photo was not uploaded. Guard is still on.",
                u"镜头可能没对准。这一张没有上传，守护还在。");
}

QString L10n::pausedResult() const
{
    return pick(u"Uploads paused", u"已暂停上传");
}

QString L10n::pausedReason() const
{
    return pick(u"Uploads stopped after repeated mask-off results. Guard and the alarm continue from the last result. "
                u"Press \"Mask is on\" when the mask is back on.",
                u"连续看到面罩脱落，已停止上传。守护还在，铃声仍按上次结果。戴好了就点「我戴好了」。");
}

QString L10n::pausedAlarm() const
{
    return pick(u"Uploads paused. Still using the last mask-off result.", u"已暂停上传，仍按上次脱落提醒");
}

QString L10n::localOnlyResult() const
{
    return pick(u"On-device fallback", u"本机兜底");
}

QString L10n::resumeExhausted() const
{
    return pick(u"No upload resumes left tonight. Snore detection continues on this computer, without sending photos.",
                u"今晚的恢复次数已用完。继续本机听鼾兜底，不再上传画面。");
}

QString L10n::waitingFrame() const
{
    return pick(u"Waiting for the next photo", u"等待下一张照片");
}

QString L10n::resumeAlready() const
{
    return pick(u"Uploads are already on", u"上传本来就是开着的");
}

QString L10n::relayFallback() const
{
    return pick(u"The relay missed this frame. Trying the on-device key.", u"官方中转这一张没连上，改用本机 Key。");
}

QString L10n::cloudProbe() const
{
    return pick(u"Cloud circuit open. Probing once.", u"云端熔断中，试探一次");
}

// The English text states two failures as a fixed number, while the Chinese says only that they
// were repeated. A different failure threshold calls for a new English text.
QString L10n::circuitLocal() const
{
    return pick(u"Cloud failed twice. Skipping uploads for a few minutes.", u"云端连续失败，这几分钟先不上传");
}

QString L10n::circuitOpened() const
{
    return pick(u"Cloud circuit opened. Uploads pause for a few minutes.", u"云端熔断已打开，接下来几分钟先不上传");
}

QString L10n::circuitClosed() const
{
    return pick(u"Cloud circuit closed. Uploads resume.", u"云端熔断已关闭，继续上传判定");
}

QString L10n::gatewayQuotaRetry() const
{
    return pick(u"The relay reported a classify limit on this round. The next round will ask again. Guard is still "
                u"watching.",
                u"这一轮中转说识别次数到了上限，下一轮会再请求。守护仍在监测。");
}

QString L10n::gatewayQuotaSoftUnknown() const
{
    return pick(u"The relay returned a classify limit (HTTP 429). Guard keeps asking for a classification.",
                u"中转返回了识别次数上限（HTTP 429）。守护会继续请求识别。");
}

QString L10n::donationPending() const
{
    return pick(u"Image donation is on, but there is no upload URL. This frame logged metrics only.",
                u"图片捐赠已打开，但还没有上传地址，这一帧只记了指标");
}

QString L10n::longWearTitle() const
{
    return pick(u"Mask has been on a long time", u"佩戴时间过长");
}

QString L10n::guardInterrupted() const
{
    return pick(u"Guard interrupted. Press Start guard to try again.", u"守护已中断，请重新点开始守护。");
}

QString L10n::guardFailedTitle() const
{
    return pick(u"Guard stalled", u"守护失效");
}

QString L10n::guardStalled() const
{
    return pick(u"No new result for more than 3 capture intervals.", u"超过 3 个抓拍间隔没有新的判定");
}

// An alarm outranks the vote: noPerson with alarmed set gives "Mask off", not "No person". vote is
// passed by value, so overwriting it does not reach the caller.
QString L10n::resultLabel(FrameVote vote, bool alarmed) const
{
    if (alarmed)
        vote = FrameVote::maskOff;
    switch (vote) {
    case FrameVote::maskOn:
        return pick(u"Mask on", u"面罩正常");
    case FrameVote::maskOff:
        return pick(u"Mask off", u"面罩脱落");
    case FrameVote::noPerson:
        return pick(u"No person", u"未检测到人");
    // Leaves the switch for the shared return below, which also covers a value outside the four
    // enumerators. With no default case, a compiler that checks enum switches can point out an
    // enumerator added later.
    case FrameVote::uncertain:
        break;
    }
    return pick(u"Uncertain", u"不确定");
}

// raw is used only for an uncertain vote, where it adds detail: with raw "blurry" the English line
// is "Cloud: unclear (blurry)". The other votes return a fixed phrase and drop it.
QString L10n::cloudReason(FrameVote vote, const QString& raw) const
{
    switch (vote) {
    case FrameVote::maskOn:
        return pick(u"Cloud: mask on", u"云端：戴着面罩");
    case FrameVote::maskOff:
        return pick(u"Cloud: mask off", u"云端：面罩脱落/未戴");
    case FrameVote::noPerson:
        return pick(u"Cloud: no person or too dark", u"云端：无人或过暗");
    case FrameVote::uncertain:
        break;
    }
    return pick(u"Cloud: unclear (", u"云端：看不清（") % trimmedOrUnknown(raw) % pick(u")", u"）");
}

QString L10n::snoreLine(const SnoreSnapshot& snapshot) const
{
    // The floor of 1 keeps the denominator from showing zero: 0 positives in 0 windows read "0/1".
    // std::int64_t is spelled out because the literal 1 is an int and std::max needs one type for
    // both arguments.
    const QString counts = QString::number(snapshot.positives) % u'/'
                           % QString::number(std::max<std::int64_t>(snapshot.windows, 1));
    switch (snapshot.state) {
    case SnoreListenState::off:
        return pick(u"Snore cue off", u"听鼾未开");
    case SnoreListenState::denied:
        return pick(u"No microphone permission. Camera only.", u"无麦克风权限，只看相机");
    case SnoreListenState::unavailable:
        return pick(u"Microphone unavailable. Camera only.", u"麦克风不可用，只看相机");
    case SnoreListenState::listening:
        return pick(u"Listening · snore-like ", u"听声中 · 疑似窗 ") % counts;
    case SnoreListenState::muted:
        return pick(u"Microphone muted. Camera only.", u"麦克风已静音，只看相机");
    case SnoreListenState::confirmed:
        break;
    }
    // Whole seconds, the remainder dropped.
    const QString seconds = QString::number(snapshot.confirmedForMs / 1000);
    // With confirmedForMs 12900, positives 5 and windows 8, the English line reads "Snore
    // confirmed 12s · windows 5/8".
    return pick(u"Snore confirmed ", u"鼾声确认 ") % seconds % pick(u"s · windows ", u"s · 窗 ") % counts;
}

// A camera decision keeps the caller's fallback text, with a note added when sound supported it. A
// snore decision replaces that text entirely, and a decision of neither kind returns it untouched.
QString L10n::decisionLine(const AlarmDecision& decision, const QString& fallback) const
{
    if (const auto* camera = decision.as<AlarmDecision::Camera>()) {
        if (camera->audioAssisted)
            return fallback % pick(u" · snore too", u" · 同时有鼾声");
        return fallback;
    }
    if (const auto* snore = decision.as<AlarmDecision::Snore>()) {
        // The vote's wire label in both languages.
        const QString cameraWord = snore->vote ? rawValue(*snore->vote) : pick(u"no camera vote", u"无相机票");
        const QString seconds = QString::number(snore->confirmedSeconds);
        if (isChinese())
            return u"音频确认打呼 " % seconds % u"s（面罩可能未就位）· 相机:" % cameraWord;
        return u"Snore confirmed " % seconds % u"s. Mask may be off. Camera: " % cameraWord;
    }
    return fallback;
}

// Appends the progress towards confirmation to base: "Mask on" with elapsed 4 and need 10 becomes
// "Mask on · snore 4s/10s". Neither number is clamped.
QString L10n::snorePending(std::int64_t elapsed, std::int64_t need, const QString& base) const
{
    return base % pick(u" · snore ", u" · 打呼中 ") % QString::number(elapsed) % u"s/" % QString::number(need)
           % u's';
}

QString L10n::resumeAccepted(std::int64_t left) const
{
    if (isChinese())
        return u"已恢复上传，今晚还可恢复 " % QString::number(left) % u" 次";
    return u"Uploads resumed. " % QString::number(left) % u" resumes left tonight.";
}

QString L10n::autoResumed(std::int64_t left) const
{
    if (isChinese())
        return u"画面变化已确认，自动恢复上传一次。今晚还可恢复 " % QString::number(left) % u" 次";
    return u"The scene changed, so uploads resumed once. " % QString::number(left) % u" resumes left tonight.";
}

QString L10n::uploadStopped(std::int64_t streak, std::int64_t left) const
{
    if (isChinese())
        return u"连续 " % QString::number(streak) % u" 次看到面罩脱落，已停止上传。铃声继续。今晚还可恢复上传 "
               % QString::number(left) % u" 次";
    return QString::number(streak) % u" mask-off results in a row. Uploads stopped. The alarm continues. "
           % QString::number(left) % u" resumes left tonight.";
}

// Hours below 12 are shown as 12 and larger values as they are: 7 gives 12, 15 gives 15. The same
// 12-hour figure is written into logsDiskHint.
QString L10n::longWearReminder(std::int64_t hours) const
{
    const QString shown = QString::number(std::max<std::int64_t>(hours, 12));
    if (isChinese())
        return u"佩戴时间过长。已连续检测到戴着面罩满 " % shown
               % u" 小时。请确认面罩是否还在脸上，或镜头、传感器是不是卡住了。这只是提醒，守护会继续监测。";
    return u"Mask-on has been detected for " % shown
           % u" hours straight. Check that the mask is really on, or that the camera or sensor is stuck. This is "
             u"only a reminder. Guard keeps watching.";
}

QString L10n::gatewayQuotaSoftEmpty(const GatewayQuota& quota) const
{
    const QString counts = QString::number(quota.classifyUsed) % u'/' % QString::number(quota.classifyLimit);
    if (isChinese())
        return u"中转上报的识别次数已是 " % counts % u"。守护会继续请求识别。这和每晚的恢复上传次数不是一回事。";
    return u"The relay reports classify usage at " % counts
           % u". Guard keeps asking for a classification. That is separate from nightly upload resumes.";
}

// remaining is shown as stored in the quota, not worked out as limit minus used, so the three
// numbers agree only if the quota was filled consistently.
QString L10n::gatewayQuotaLow(const GatewayQuota& quota) const
{
    const QString remaining = QString::number(quota.classifyRemaining);
    const QString counts = QString::number(quota.classifyUsed) % u'/' % QString::number(quota.classifyLimit);
    if (isChinese())
        return u"云端识别还剩 " % remaining % u" 次（已用 " % counts
               % u"）。到了上限也会继续请求识别。这和每晚的恢复上传次数不是一回事。";
    return remaining % u" cloud classify calls left (" % counts
           % u"). Hitting the limit still keeps requests going. That is separate from nightly upload resumes.";
}

} // namespace somvale
