// What a night can detect and wake with: the reasons a part of the cloud is not used, and the loud
// warnings of a start that can detect nothing or wake nobody.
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
    QStringView english;
    QStringView chinese;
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
    if (isChinese())
        return u"中转地址“" % value
               % (plainHttp ? u"”用不了：明文 http 只能连本机" : u"”用不了：不是可用的地址");
    return u"the relay address \"" % value
           % (plainHttp ? u"\" is not used: plain http only to this machine" : u"\" is not a usable address");
}

QString L10n::reasonEndpointRefused(const QString& value) const
{
    if (isChinese())
        return u"大模型地址“" % value % u"”用不了：明文 http 只能连本机，所以 Key 没有用上";
    return u"the language-model address \"" % value
           % u"\" is not used: plain http only to this machine, so the key is not used";
}

std::optional<QString> L10n::cloudProblem(const AppSecrets::CloudFindings& findings) const
{
    QStringList reasons;
    if (findings.ignoredSecrets)
        reasons.append(reasonSecretsIgnored(*findings.ignoredSecrets));
    if (findings.unusableRelay)
        reasons.append(reasonRelayUnusable(*findings.unusableRelay, findings.relayPlainHttp));
    if (findings.refusedEndpoint)
        reasons.append(reasonEndpointRefused(*findings.refusedEndpoint));
    if (findings.noKey)
        reasons.append(reasonNoKey());
    if (reasons.isEmpty())
        return std::nullopt;
    return reasons.join(pick(u"; ", u"；"));
}

QString L10n::nothingDetectsTitle() const
{
    return pick(u"Nothing can notice a mask-off", u"发现不了面罩脱落");
}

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
