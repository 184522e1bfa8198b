#pragma once

#include <QColor>

namespace somvale::GuardTheme {

// The app's one dark look for a bedroom at night. Opaque sRGB colours; constant-initialised, so they are
// safe to read from any thread. Screens choose a colour by its role, even where two share a value.

// Background of the home screen (while not white) and of the settings pages.
inline constexpr QColor bg{18, 22, 28};
// Background of the capture card and of the settings panel.
inline constexpr QColor surface{28, 35, 45};
// Primary text on the dark background.
inline constexpr QColor text{242, 244, 247};
// Secondary text on the dark background.
inline constexpr QColor muted{168, 176, 189};
// The main button, the aim window, slider and control tints.
inline constexpr QColor accent{156, 196, 255};
// Label of the main button on accent.
inline constexpr QColor onAccent{11, 18, 32};
// Text of a warning notice.
inline constexpr QColor amber{255, 197, 110};
// Borders of the secondary buttons.
inline constexpr QColor line{51, 64, 78};
// Background of a warning notice.
inline constexpr QColor warningBg{42, 33, 18};
// Background of a warning that tonight cannot notice or wake, and its edge.
inline constexpr QColor alertBg{60, 20, 22};
inline constexpr QColor alert{255, 128, 112};
// Dark text and controls while the home screen is white for the front-screen fill light.
inline constexpr QColor ink{18, 22, 28};

} // namespace somvale::GuardTheme
