/*
 * Maps two resource names to GuardTheme constants; the direct getters return the same colours as
 * the lookup by name.
 */
#include "color_assets.h"

#include "guard_theme.h"

namespace somvale::ColorAssets {

std::optional<QColor> named(QStringView name)
{
    if (name == u"AccentColor")
        return GuardTheme::accent;
    if (name == u"LaunchBackground")
        return GuardTheme::bg;
    return std::nullopt;
}

QColor accent()
{
    return GuardTheme::accent;
}

QColor launchBackground()
{
    return GuardTheme::bg;
}

} // namespace somvale::ColorAssets
