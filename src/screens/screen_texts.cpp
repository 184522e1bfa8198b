/*
 * Builds the screens' captions from catalogue words and plain values, and picks the start/stop
 * button's colours. The functions keep no state, so a view can call them on every read. Fractions
 * and slider values pass through roundHalfAway() before they are written or used.
 */
#include "screen_texts.h"

#include "core/saturating.h"
#include "text/guard_theme.h"

#include <algorithm>
#include <cmath>

namespace somvale::ScreenTexts {

namespace {

QString number(std::int64_t value) {
    return QString::number(value);
}

} // namespace

std::int64_t roundHalfAway(double value) {
    return std::isfinite(value) ? saturatingRoundedInt64(value) : 0;
}

std::int64_t percent(double fraction) {
    // 0.125 becomes 12.5 and then 13. The result is not clamped: 1.2 gives 120, so a caller that
    // needs 0 to 100 must limit it itself.
    return roundHalfAway(fraction * 100.0);
}

QString intervalCaption(const L10n& text, std::int64_t seconds) {
    return text.intervalLabel() % u' ' % number(seconds) % u's';
}

QString brightnessCaption(const L10n& text, double brightness) {
    return text.brightnessLabel() % u' ' % number(percent(brightness)) % u'%';
}

QString torchCaption(const L10n& text, double level, const QString& status, bool levelSupported) {
    if (!levelSupported)
        return text.pair(text.rowTorch(), status);
    return text.torchLevelLabel() % u' ' % number(percent(level)) % u"% · " % status;
}

std::int64_t intervalFromSlider(double value) {
    return roundHalfAway(value);
}

QString secondsValue(std::int64_t seconds) {
    return number(seconds) % u's';
}

QString batteryLine(const L10n& text, double level) {
    // Has to come before percent(), which would turn a NaN into 0 and show an unknown battery as
    // empty.
    if (!std::isfinite(level) || level < 0)
        return text.batteryUnknown();
    // A level of 1.02 gives 102 and is shown as 100.
    return text.batteryPercent(std::clamp<std::int64_t>(percent(level), 0, 100));
}

QString systemText(const QString& prettyName, const QString& version) {
    const QString name = prettyName.trimmed();
    // The literal "unknown" counts as no name, just like a blank one. The version may be blank
    // too; deviceLine() then leaves the system out.
    if (!name.isEmpty() && name != u"unknown")
        return name;
    return version.trimmed();
}

QString deviceLine(const L10n& text, const QString& model, const QString& system) {
    const QString name = model.trimmed();
    const QString os = system.trimmed();
    if (name.isEmpty() && os.isEmpty())
        return text.valueUnknown();
    if (os.isEmpty())
        return name;
    if (name.isEmpty())
        return os;
    return name % u" · " % os;
}

QString cameraAccess(const L10n& text, PermissionStatus access) {
    // Without a default case a compiler can warn when a new status is not handled; the return
    // after the switch covers values outside the enumerators.
    switch (access) {
    case PermissionStatus::notDetermined:
        return text.cameraNotAsked();
    case PermissionStatus::restricted:
        return text.cameraNoneFound();
    case PermissionStatus::denied:
        return text.cameraBlocked();
    case PermissionStatus::authorized:
        return text.cameraAllowed();
    }
    return text.valueUnknown();
}

QString keyRow(const L10n& text, bool usesRelay, bool hasKey) {
    if (usesRelay)
        return text.relayShort();
    return hasKey ? text.keyYesRelayOff() : text.keyNoRelayOff();
}

QString healthValue(const L10n& text, std::optional<std::int64_t> score) {
    // A score of 0 is a score and is shown as "0"; only a missing one is pending.
    return score ? number(*score) : text.healthPending();
}

QString resumeText(const L10n& text, std::int64_t remaining) {
    return remaining == 0 ? text.resumeExhausted() : text.resumeRemaining(remaining);
}

QString sampleJudgeTime(const L10n& text, std::int64_t latencyMs) {
    return text.pair(text.rowLatency(), number(latencyMs) % u"ms");
}

QString homeAsTilde(const QString& path, const QString& home) {
    // Only the whole home folder: "/home/al" does not shorten "/home/alice/...".
    if (home.isEmpty() || home == u"/" || !path.startsWith(home + u'/'))
        return path;
    // With home "/home/al", the path "/home/al/x" keeps "/x" and becomes "~/x". The home folder
    // itself, without a following slash, is returned unchanged by the test above.
    return u'~' + path.mid(home.size());
}

HeroColors heroColors(bool stopping, bool whiteLook) {
    const QColor border = stopping ? GuardTheme::line : QColor(Qt::transparent);
    // Tested before stopping, so the white look has the same label and background in both states.
    // Its border has width 0, but the border colour still follows stopping and counts when two
    // HeroColors are compared.
    if (whiteLook)
        return {QColor(Qt::white), GuardTheme::ink, border, 0};
    if (stopping)
        return {GuardTheme::text, QColor(Qt::transparent), border, 1.5};
    return {GuardTheme::onAccent, GuardTheme::accent, border, 0};
}

} // namespace somvale::ScreenTexts
