/*
 * Holds the wording for a window closed while a night is guarded; each method hands pick the
 * English text first and the Chinese text second.
 */
#include "l10n.h"

namespace somvale {

QString L10n::closeDuringNightTitle() const
{
    return pick(u"A night is being guarded", u"正在守护");
}

QString L10n::closeDuringNightBody() const
{
    return pick(u"Closing the window stops the guard: no more photos, mask checks, or alarms tonight.",
                u"关掉窗口会停止守护：今晚不再拍照、看面罩，也不会响铃。");
}

QString L10n::keepGuarding() const
{
    return pick(u"Keep guarding", u"继续守护");
}

QString L10n::stopAndQuit() const
{
    return pick(u"Stop and quit", u"停止并退出");
}

} // namespace somvale
