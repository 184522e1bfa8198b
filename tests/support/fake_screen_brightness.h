#pragma once

#include "platform/desktop/screen_brightness.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace somvale::test {

// A screen whose level starts where the test says; it clamps like the real one.
class FakeScreenBrightness final : public ScreenBrightness {
public:
    explicit FakeScreenBrightness(double initial = 0.5)
        : m_level(initial) {}

    // Records: every argument of setBrightness(), unclamped, in order.
    QList<double> sets;
    mutable int reads = 0;

    double brightness() const override {
        ++reads;
        return m_level;
    }
    void setBrightness(double level) override {
        sets.append(level);
        if (std::isnan(level))
            return;
        level = std::clamp(level, 0.0, 1.0);
        if (level == m_level)
            return;
        m_level = level;
        Q_EMIT brightnessChanged(m_level);
    }
    // The user moves the level outside the program.
    void setFromOutside(double level) { m_level = level; }

private:
    double m_level;
};

} // namespace somvale::test
