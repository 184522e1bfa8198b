// What a night can detect and wake with: the reasons a part of the cloud is not used, the loud
// warnings of a night that can detect nothing or wake nobody, and the lines when that has passed.
#include "l10n.h"

#include "cloud/app_secrets.h"

#include <QStringList>

namespace somvale {

QString L10n::rowCloudProblem() const
{
    return pick(u"Cloud problem", u"云端问题");
}

QString L10n::reasonNoKey() const
{
    return pick(u"no language-model key", u"没有大模型 Key");
}

QString L10n::reasonSecretsIgnored(const IgnoredFile& file) const
{
    // The views own no text. They can be used after the switch because string literals last for
    // the whole program.
    QStringView english;
    QStringView chinese;
    // There is no default: a reason not listed here would leave both views empty and the sentence
    // would end after its colon, so a new IgnoredFileReason needs a case.
    switch (file.reason) {
    case IgnoredFileReason::othersCanRead:
        english = u"other users can read it (chmod 600 makes it usable)";
        chinese = u"别的用户也能读它（chmod 600 之后才会用）";
        break;
    case IgnoredFileReason::notRegular:
        english = u"it is not a regular file";
        chinese = u"它不是普通文件";
        break;
    case IgnoredFileReason::tooLarge:
        english = u"it is larger than 64 KiB";
        chinese = u"它超过 64 KiB";
        break;
    case IgnoredFileReason::notJsonObject:
        english = u"it is not a JSON object";
        chinese = u"它不是 JSON 对象";
        break;
    case IgnoredFileReason::unreadable:
        english = u"it cannot be read";
        chinese = u"它读不出来";
        break;
    }
    if (isChinese())
        return file.path % u" 没有用上：" % chinese;
    return file.path % u" is ignored: " % english;
}

QString L10n::reasonRelayUnusable(const QString& value, bool plainHttp) const
{
    // The chosen ending also closes the quote opened before value. With plainHttp false, the value
    // "abc" gives: the relay address "abc" is not a usable address.
    if (isChinese())
        return u"中转地址“" % value
               % (plainHttp ? u"”用不了：明文 http 只能连本机" : u"”用不了：不是可用的地址");
    return u"the relay address \"" % value
           % (plainHttp ? u"\" is not used: plain http only to this machine" : u"\" is not a usable address");
}

// Names plain http as the only cause, so it fits a refusal on that ground alone; it also says the
// key goes unused.
QString L10n::reasonEndpointRefused(const QString& value) const
{
    if (isChinese())
        return u"大模型地址“" % value % u"”用不了：明文 http 只能连本机，所以 Key 没有用上";
    return u"the language-model address \"" % value
           % u"\" is not used: plain http only to this machine, so the key is not used";
}

std::optional<QString> L10n::cloudProblem(const AppSecrets::CloudFindings& findings) const
{
    // Several findings can hold at once, so each is tested on its own and listed in this order:
    // file, relay, endpoint, key. An unreadable secrets file with noKey set gives two reasons
    // joined by "; ", the second being "no language-model key".
    QStringList reasons;
    if (findings.ignoredSecrets)
        reasons.append(reasonSecretsIgnored(*findings.ignoredSecrets));
    if (findings.unusableRelay)
        reasons.append(reasonRelayUnusable(*findings.unusableRelay, findings.relayPlainHttp));
    if (findings.refusedEndpoint)
        reasons.append(reasonEndpointRefused(*findings.refusedEndpoint));
    if (findings.noKey)
        reasons.append(reasonNoKey());
    // nullopt, not an empty string, stands for no problem, so a caller can tell whether there is
    // anything to show.
    if (reasons.isEmpty())
        return std::nullopt;
    return reasons.join(pick(u"; ", u"；"));
}

QString L10n::nothingDetectsTitle() const
{
    return pick(u"Nothing can notice a mask-off", u"发现不了面罩脱落");
}

// States as fact that no still can be judged and that no microphone listens; neither is checked
// here, so the caller has to make sure of both. reasons sits in brackets and should be a bare
// clause.
QString L10n::nothingDetects(const QString& reasons) const
{
    if (isChinese())
        return u"今晚没有东西能发现面罩脱落：照片无法判定（" % reasons
               % u"），也没有麦克风在听鼾。守护照常运行并记录。";
    return u"Nothing can notice a mask-off tonight: no still can be judged (" % reasons
           % u") and no microphone listens for snoring. The guard still runs and logs.";
}

QString L10n::nothingWakesTitle() const
{
    return pick(u"Nothing can wake you", u"叫不醒你");
}

// Adds the full stop itself, which suits the clauses without one that unjudgedReason and
// unjudgedReasonStall return.
QString L10n::stillsUnjudged(const QString& reason) const
{
    if (isChinese())
        return u"现在没有照片被判定：" % reason % u"。守护会一直重试，照片重新被判定时会告诉你。";
    return u"No still is being judged now: " % reason
           % u". The guard keeps trying and says so when stills are judged again.";
}

// At a capture interval of 30 seconds this speaks of a gap above 90 seconds; the 3 is fixed
// wording.
QString L10n::unjudgedReasonStall() const
{
    return pick(u"no result for more than 3 capture intervals", u"超过 3 个抓拍间隔没有新的判定");
}

QString L10n::logStillsJudgedAgain() const
{
    return pick(u"Stills are judged again.", u"照片又能判定了。");
}

// Wider than logStillsJudgedAgain, which speaks of the stills alone: the warning in nothingDetects
// also covers snore listening.
QString L10n::logDetectsAgain() const
{
    return pick(u"A mask-off can be noticed again.", u"又能发现面罩脱落了。");
}

QString L10n::logWakesAgain() const
{
    return pick(u"Something can wake you again.", u"又有办法叫醒你了。");
}

QString L10n::sirenMuted() const
{
    return pick(u"Sound: the output is muted or at zero volume. The siren would not be heard.",
                u"声音：输出已静音或音量为零，铃声听不见。");
}

QString L10n::logSirenMuted() const
{
    return pick(u"Sound: muted. The siren would not be heard.", u"声音：已静音，铃声听不见");
}

// For a muted sound with no notifications available. logNobodyHearsMuted words the other case,
// where a notification could not be heard either.
QString L10n::logNobodyHears() const
{
    return pick(u"Nothing can wake you: the sound is muted and there are no notifications. The guard still "
                u"watches and logs.",
                u"叫不醒你：声音已静音，也不能通知。守护仍在看、仍在记录。");
}

QString L10n::logNobodyHearsMuted() const
{
    return pick(u"Nothing can wake you: the sound is muted, so neither the siren nor a notification can be heard. "
                u"The guard still watches and logs.",
                u"叫不醒你：声音已静音，铃声和通知都听不见。守护仍在看、仍在记录。");
}

QString L10n::logSirenHeardAgain() const
{
    return pick(u"Sound: the siren can be heard again.", u"声音：铃声又能听见了");
}

QString L10n::logAlarmNotPosted() const
{
    return pick(u"The alarm's notification was not posted: no notification server answers. It is posted as soon "
                u"as one appears while the alarm sounds.",
                u"警报通知没有发出去：没有通知服务应答。警报还在响时，一有通知服务就会发出。");
}

QString L10n::logAlarmUnheard() const
{
    return pick(u"The siren plays into a muted output: nobody can hear it. Unmute the sound.",
                u"铃声在静音的输出上播放，没人听得见。请打开声音。");
}

QString L10n::notifyAlarmBodyUnheard() const
{
    return pick(u"Put the mask back on. The sound is muted, so the siren cannot be heard.",
                u"请戴回面罩。声音已静音，铃声听不见。");
}

// Same words as uploadNote(false) without its closing sentence on snore alarms; a change to the
// shared sentence belongs in both.
QString L10n::uploadNoteNoCloud() const
{
    return pick(u"No MiniMax key, so photos are not uploaded and the cloud cannot judge them.",
                u"还没有 MiniMax Key，照片不会上传，云端也无法判定。");
}

QString L10n::micDeniedNoCloud() const
{
    return pick(u"Microphone: not allowed. Snore stays off.", u"麦克风：未允许。听鼾不会开。");
}

} // namespace somvale
