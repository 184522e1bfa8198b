/*
 * Converts two enumerations to their raw texts and back.
 */
#include "interface_enums.h"

namespace somvale {

QString rawValue(FillLightMode mode)
{
    return mode == FillLightMode::frontScreen ? QStringLiteral("FRONT_SCREEN") : QStringLiteral("REAR_AMBIENT");
}

QString rawValue(AppLanguage language)
{
    return language == AppLanguage::zh ? QStringLiteral("zh") : QStringLiteral("en");
}

std::optional<FillLightMode> fillLightModeFromRaw(const QString& raw)
{
    // Comparing against rawValue keeps both directions in step, provided each case is in the list.
    // "FRONT_SCREEN" gives frontScreen; "front_screen" or an empty text gives nullopt.
    for (const auto mode : allFillLightModes())
        if (raw == rawValue(mode))
            return mode;
    return std::nullopt;
}

std::optional<AppLanguage> appLanguageFromRaw(const QString& raw)
{
    for (const auto language : allAppLanguages())
        if (raw == rawValue(language))
            return language;
    return std::nullopt;
}

} // namespace somvale
