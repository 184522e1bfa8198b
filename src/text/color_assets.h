#pragma once

#include <QColor>
#include <QStringView>

#include <optional>

namespace somvale::ColorAssets {

// The app's named colour resources, looked up by name as platform assets are ("AccentColor",
// "LaunchBackground"). Exact, case-sensitive names; an unknown name gives no colour.
[[nodiscard]] std::optional<QColor> named(QStringView name);

// The resource "AccentColor": the theme's accent.
[[nodiscard]] QColor accent();
// The resource "LaunchBackground": the theme's background, shown before the first screen is drawn.
[[nodiscard]] QColor launchBackground();

} // namespace somvale::ColorAssets
