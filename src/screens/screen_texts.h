#pragma once

#include "platform/desktop/permissions.h"
#include "text/l10n.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace somvale::ScreenTexts {

// The texts the screens compose from catalogue words, numbers and units. Rounding is to the nearest
// whole number with halves away from zero (12.5 gives 13), as the captions promise; a non-finite
// value counts as 0.

[[nodiscard]] std::int64_t roundHalfAway(double value);
// A fraction 0...1 as a whole per cent.
[[nodiscard]] std::int64_t percent(double fraction);

// "Capture interval 8s".
[[nodiscard]] QString intervalCaption(const L10n& text, std::int64_t seconds);
// "White-screen brightness 85%".
[[nodiscard]] QString brightnessCaption(const L10n& text, double brightness);
// "Torch level 2% · " and the torch status unchanged (an empty status keeps the trailing blank); where
// the torch takes no level, "Torch: " and the status.
[[nodiscard]] QString torchCaption(const L10n& text, double level, const QString& status,
                                   bool levelSupported);
// The interval the slider asks for: its value rounded, halves away from zero.
[[nodiscard]] std::int64_t intervalFromSlider(double value);

// "8s", the interval row of the phone status page.
[[nodiscard]] QString secondsValue(std::int64_t seconds);
// The battery row: a level 0...1 as a clamped whole per cent; a negative or non-finite level (the
// platform's "unknown") reads batteryUnknown.
[[nodiscard]] QString batteryLine(const L10n& text, double level);
// The running system as the device row names it: the system's own full name ("Debian GNU/Linux 12
// (bookworm)"), else the bare version the device reports.
[[nodiscard]] QString systemText(const QString& prettyName, const QString& version);
// The device row: the model, " · " and the running system ("Debian GNU/Linux 12"); either alone when
// the other is blank; valueUnknown when both are.
[[nodiscard]] QString deviceLine(const L10n& text, const QString& model, const QString& system);

// Camera authorisation as the phone status page names it.
[[nodiscard]] QString cameraAccess(const L10n& text, PermissionStatus access);

// The cloud-key row: the relay wins over a configured key.
[[nodiscard]] QString keyRow(const L10n& text, bool usesRelay, bool hasKey);
// The monitor-score row: the score, or healthPending without one.
[[nodiscard]] QString healthValue(const L10n& text, std::optional<std::int64_t> score);
// The upload-resume line: exactly 0 left reads resumeExhausted.
[[nodiscard]] QString resumeText(const L10n& text, std::int64_t remaining);
// A sample card's judge time: "Judge time: 850ms".
[[nodiscard]] QString sampleJudgeTime(const L10n& text, std::int64_t latencyMs);

// A path as the user would type it: `home` and a slash at its start written "~/".
[[nodiscard]] QString homeAsTilde(const QString& path, const QString& home);

// The big start/stop button's colours. The border is drawn only while stopping on the dark page.
struct HeroColors {
    QColor label;
    QColor background;
    QColor border;
    double borderWidth = 0;
    friend bool operator==(const HeroColors&, const HeroColors&) = default;
};
[[nodiscard]] HeroColors heroColors(bool stopping, bool whiteLook);

} // namespace somvale::ScreenTexts
