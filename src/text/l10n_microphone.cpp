#include "l10n.h"

namespace somvale {

QString L10n::logMicLost(const QString& reason) const
{
    return pick(u"Microphone: lost (%1). No snore listening until it is back; trying again.",
                u"麦克风：断开了（%1），找回前听不到鼾声，正在重试")
        .arg(reason);
}

QString L10n::logMicListeningAgain() const
{
    return pick(u"Microphone: back. Snore listening goes on.", u"麦克风：恢复了，继续听鼾");
}

} // namespace somvale
