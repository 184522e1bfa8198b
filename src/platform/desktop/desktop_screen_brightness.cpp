/*
 * Picks one backlight from sysfs when constructed and takes the starting level from it; later
 * changes go out as D-Bus calls to logind. m_level is updated without waiting for logind's answer,
 * so callers and the signal never depend on it. An error reply clears m_backlight, and from then
 * on setBrightness() changes only m_level. The destructor sends the starting raw value again if a
 * level was ever sent.
 */
#include "platform/desktop/desktop_screen_brightness.h"

#include "platform/desktop/dbus_reply.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(logBrightness, "somvale.brightness")

std::optional<quint32> readNumber(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // Text that is empty, not a number or too large for 32 bits clears ok, so it ends as nullopt
    // and not as a level of 0.
    const quint32 value = file.read(64).trimmed().toUInt(&ok);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

// The kinds of backlight in the order desktops prefer them: the firmware's, the platform's, then a raw
// register.
int typeRank(const QString& folder) {
    QFile file(folder + QStringLiteral("/type"));
    // A missing or unreadable type file gives empty text and so ranks last, with the raw kind.
    const QByteArray type = file.open(QIODevice::ReadOnly) ? file.read(32).trimmed() : QByteArray();
    if (type == "firmware")
        return 0;
    if (type == "platform")
        return 1;
    return 2;
}

} // namespace

DesktopScreenBrightness::DesktopScreenBrightness(QDBusConnection systemBus, QString sysfsRoot,
                                                 QObject* parent)
    : ScreenBrightness(parent)
    , m_systemBus(std::move(systemBus))
    , m_backlight(findBacklight(sysfsRoot)) {
    // findBacklight() guarantees a maximum above 0 and an initial value within it, so the result
    // is 0 to 1: 300 of 1200 gives 0.25. Without the cast the integer division would give 0.
    if (m_backlight)
        m_level = static_cast<double>(m_backlight->initial) / m_backlight->maximum;
}

DesktopScreenBrightness::~DesktopScreenBrightness() {
    if (m_backlight && m_backlight->changed)
        applyToBacklight(m_backlight->initial);
}

std::optional<DesktopScreenBrightness::Backlight>
DesktopScreenBrightness::findBacklight(const QString& sysfsRoot) {
    const QString classFolder = sysfsRoot + QStringLiteral("/class/backlight");
    std::optional<Backlight> best;
    // One worse than the worst rank, so the first usable folder is taken whatever its type.
    int bestRank = 3;
    for (const QString& name : QDir(classFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = classFolder + QLatin1Char('/') + name;
        const auto maximum = readNumber(folder + QStringLiteral("/max_brightness"));
        const auto current = readNumber(folder + QStringLiteral("/brightness"));
        const int rank = typeRank(folder);
        // With >= the first name wins among equal ranks: of two raw backlights the alphabetically
        // earlier one stays.
        if (!maximum || *maximum == 0 || !current || rank >= bestRank)
            continue;
        best = Backlight{name, *maximum, std::min(*current, *maximum), false};
        bestRank = rank;
    }
    return best;
}

void DesktopScreenBrightness::setBrightness(double level) {
    // A NaN would pass through std::clamp unchanged, and std::lround has no defined result for it.
    if (std::isnan(level))
        return;
    level = std::clamp(level, 0.0, 1.0);
    if (m_backlight) {
        // A lit screen never goes fully dark through rounding.
        auto raw = static_cast<quint32>(std::lround(level * m_backlight->maximum));
        // With a maximum of 100, level 0.004 rounds to 0 and is sent as 1; level 0 itself is still
        // sent as 0.
        if (level > 0 && raw == 0)
            raw = 1;
        applyToBacklight(raw);
        if (m_backlight)
            m_backlight->changed = true;
    }
    // Checked after the hardware call, so repeating a level sends it to the backlight again but
    // emits no signal.
    if (level == m_level)
        return;
    m_level = level;
    Q_EMIT brightnessChanged(m_level);
}

void DesktopScreenBrightness::applyToBacklight(quint32 raw) {
    // "auto" names the caller's own session; logind checks that the session owns the seat.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
    call << QStringLiteral("backlight") << m_backlight->name << raw;
    auto* watcher = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call, desktopCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher]() {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Several calls may be on their way together. The first error empties m_backlight, so
        // later ones must stop here before its name is read.
        if (reply.type() == QDBusMessage::ReplyMessage || !m_backlight)
            return;
        qCInfo(logBrightness) << "backlight" << m_backlight->name << "cannot be set:" << reply.errorName()
                              << "- keeping the level in memory only";
        m_backlight.reset();
    });
}

} // namespace somvale
