#pragma once

#include "platform/desktop/screen_brightness.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace somvale {

// The white screen's level, kept in memory and drawn by the screens. Where the sysfs tree shows a
// backlight, the level is also applied to it through logind's SetBrightness on our session (never by
// writing to sysfs), and the backlight's own level at start is put back when this object goes away.
// A backlight logind refuses is left alone from then on. GUI thread only.
class DesktopScreenBrightness final : public ScreenBrightness {
    Q_OBJECT
public:
    explicit DesktopScreenBrightness(QDBusConnection systemBus, QString sysfsRoot = QStringLiteral("/sys"),
                                     QObject* parent = nullptr);
    ~DesktopScreenBrightness() override;

    double brightness() const override { return m_level; }
    void setBrightness(double level) override;

    // The backlight in use ("intel_backlight"), empty when the level is kept in memory only.
    [[nodiscard]] QString backlightName() const { return m_backlight ? m_backlight->name : QString(); }

private:
    struct Backlight {
        QString name;
        quint32 maximum = 0;
        quint32 initial = 0;
        bool changed = false;
    };
    static std::optional<Backlight> findBacklight(const QString& sysfsRoot);
    void applyToBacklight(quint32 raw);

    QDBusConnection m_systemBus;
    std::optional<Backlight> m_backlight;
    double m_level = 1.0;
};

} // namespace somvale
