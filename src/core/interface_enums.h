#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace somvale {

// The three enumerations that the controller, the screens, the text catalogue and the monitor score
// share. The raw texts and the case order are stored data: never reorder or rename them.

enum class FillLightMode { frontScreen, rearAmbient };
enum class AppLanguage { zh, en };
enum class GuardPhase { idle, guarding, stopped, leftForeground };

[[nodiscard]] QString rawValue(FillLightMode mode);
[[nodiscard]] QString rawValue(AppLanguage language);
// Exact, case-sensitive match of the raw texts.
[[nodiscard]] std::optional<FillLightMode> fillLightModeFromRaw(const QString& raw);
[[nodiscard]] std::optional<AppLanguage> appLanguageFromRaw(const QString& raw);

[[nodiscard]] inline QList<FillLightMode> allFillLightModes()
{
    return {FillLightMode::frontScreen, FillLightMode::rearAmbient};
}
[[nodiscard]] inline QList<AppLanguage> allAppLanguages() { return {AppLanguage::zh, AppLanguage::en}; }

} // namespace somvale
