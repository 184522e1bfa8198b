/*
 * Builds the log lines for a microphone that is lost, back, switched back to, muted or unmuted.
 * Texts that carry a name or reason hold a %1 marker in both languages, which arg() fills once
 * pick has chosen the text.
 */
#include "l10n.h"

namespace somvale {

QString L10n::logMicLost(const QString& reason) const
{
    return pick(u"Microphone: lost (%1). No snore listening until it is back; trying again.",
                u"麦克风：断开了（%1），找回前听不到鼾声，正在重试")
        .arg(reason);
}

QString L10n::logMicListeningAgain(const QString& microphone) const
{
    // Without a name the quotes would stand empty, so this text leaves the name out.
    if (microphone.isEmpty())
        return pick(u"Microphone: back. Snore listening goes on.", u"麦克风：恢复了，继续听鼾");
    return pick(u"Microphone: back, listening through “%1”. Snore listening goes on.",
                u"麦克风：恢复了，现在用“%1”继续听鼾")
        .arg(microphone);
}

QString L10n::logMicSwitchedBack(const QString& microphone) const
{
    return pick(u"Microphone: “%1” is back. Snore listening goes on through it.",
                u"麦克风：“%1”回来了，改用它继续听鼾")
        .arg(microphone);
}

QString L10n::logMicMuted(const QString& microphone) const
{
    return pick(u"Microphone: “%1” is muted. No snore listening until it is unmuted.",
                u"麦克风：“%1”被静音了，取消静音前听不到鼾声")
        .arg(microphone);
}

QString L10n::logMicUnmuted(const QString& microphone) const
{
    return pick(u"Microphone: “%1” is unmuted. Snore listening goes on.", u"麦克风：“%1”取消静音了，继续听鼾")
        .arg(microphone);
}

} // namespace somvale
