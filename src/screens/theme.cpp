/*
 * Hands the screens their colours and the font family for changing numbers. The plain getters
 * return GuardTheme constants or fixed values; the functions taking whiteLook pick between a
 * dark-on-white variant and the dark theme. The look is passed in on each call and not stored, so
 * a caller has to ask again when it changes. Only figures() keeps a result, measured on its first
 * call.
 */
#include "theme.h"

#include "text/guard_theme.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace somvale {

namespace {

// Works on its own copy, so the shared constants stay as they are. The alpha is replaced, not
// multiplied: 0 is transparent, 1 opaque.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

QColor Theme::bg() {
    return GuardTheme::bg;
}
QColor Theme::surface() {
    return GuardTheme::surface;
}
QColor Theme::text() {
    return GuardTheme::text;
}
QColor Theme::muted() {
    return GuardTheme::muted;
}
QColor Theme::accent() {
    return GuardTheme::accent;
}
QColor Theme::onAccent() {
    return GuardTheme::onAccent;
}
QColor Theme::amber() {
    return GuardTheme::amber;
}
QColor Theme::line() {
    return GuardTheme::line;
}
QColor Theme::warningBg() {
    return GuardTheme::warningBg;
}
QColor Theme::ink() {
    return GuardTheme::ink;
}

QColor Theme::alarmRed() {
    // About (140, 23, 23) in 0 to 255 steps.
    return QColor::fromRgbF(0.55f, 0.09f, 0.09f);
}

QColor Theme::staleRed() {
    return QColor(255, 59, 48);
}

QColor Theme::previewBacking() {
    return QColor(Qt::black);
}

QColor Theme::badgeBackground() {
    return withAlpha(Qt::black, 0.45);
}

QString Theme::figures() {
    // Measured once: the application font is chosen before the first screen loads, and every line of
    // a list asks for this family.
    static const QString family = [] {
        // Needs the application object to exist; a font set after the first call goes unnoticed.
        const QFont font = QGuiApplication::font();
        const QFontMetricsF metrics(font);
        // The width of '0' is the reference, so the loop starts at '1'.
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit) {
            // Widths are floating-point, hence the tolerant comparison. A single digit that
            // differs rules the family out.
            if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
                return QStringLiteral("monospace");
        }
        // The family the text is drawn in, not the first one asked for (which may be an alias).
        return QFontInfo(font).family();
    }();
    return family;
}

QColor Theme::page(bool whiteLook) const {
    return whiteLook ? QColor(Qt::white) : GuardTheme::bg;
}

QColor Theme::primary(bool whiteLook) const {
    return whiteLook ? GuardTheme::ink : GuardTheme::text;
}

QColor Theme::secondary(bool whiteLook) const {
    // Translucent ink takes on the page beneath: over white, its red 18 becomes 0.62 * 18 + 0.38 *
    // 255, about 108.
    return whiteLook ? withAlpha(GuardTheme::ink, 0.62) : GuardTheme::muted;
}

QColor Theme::card(bool whiteLook) const {
    // Over a white page this gives a grey of about 245; the dark variant is opaque and hides what
    // lies below.
    return whiteLook ? withAlpha(Qt::black, 0.04) : GuardTheme::surface;
}

QColor Theme::notice(bool whiteLook) const {
    return whiteLook ? withAlpha(Qt::black, 0.06) : GuardTheme::warningBg;
}

QColor Theme::noticeText(bool whiteLook) const {
    return whiteLook ? GuardTheme::ink : GuardTheme::amber;
}

QColor Theme::warning(bool whiteLook) const {
    return whiteLook ? withAlpha(QColor(200, 20, 30), 0.10) : GuardTheme::alertBg;
}

QColor Theme::warningText(bool whiteLook) const {
    return whiteLook ? GuardTheme::ink : GuardTheme::text;
}

QColor Theme::warningEdge(bool whiteLook) const {
    return whiteLook ? QColor(176, 0, 32) : GuardTheme::alert;
}

QColor Theme::focusRing(bool whiteLook) const {
    return whiteLook ? GuardTheme::ink : GuardTheme::accent;
}

QColor Theme::tint(bool whiteLook) const {
    return whiteLook ? GuardTheme::ink : GuardTheme::accent;
}

QColor Theme::quietFill(bool whiteLook) const {
    // Each look shifts away from its page: black darkens white, and white lifts the red 18 of bg
    // to about 27.
    return whiteLook ? withAlpha(Qt::black, 0.06) : withAlpha(Qt::white, 0.04);
}

QColor Theme::quietBorder(bool whiteLook) const {
    return whiteLook ? withAlpha(Qt::black, 0.12) : GuardTheme::line;
}

} // namespace somvale
