#pragma once

#include <QObject>

namespace somvale {

// The controller may rely on: brightness() gives at once the level last set (or the screen's own level
// before any set), 0 to 1; setBrightness() clamps to 0 to 1, ignores NaN, never blocks, and the white
// screen follows brightnessChanged. GUI thread only.
class ScreenBrightness : public QObject {
    Q_OBJECT
    Q_PROPERTY(double brightness READ brightness NOTIFY brightnessChanged)
public:
    explicit ScreenBrightness(QObject* parent = nullptr)
        : QObject(parent) {}

    [[nodiscard]] virtual double brightness() const = 0;
    virtual void setBrightness(double level) = 0;

Q_SIGNALS:
    void brightnessChanged(double level);
};

} // namespace somvale
