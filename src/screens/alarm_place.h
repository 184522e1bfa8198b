#pragma once

#include "screen_view.h"

namespace somvale {

// The bottom of the window where the alarm bar lies. From an alarm's start to the end of its night
// that place stays the alarm's, and Stop guard stays at the top: a press meant for "Stop the sound"
// that comes once more (a double-click, a second click a second later, a key pressed twice) meets
// the quiet bar, never Stop guard, and the night's next alarm rings in the same place, so nothing
// else on the page moves as alarms come and go.
class AlarmPlace : public somvale::ScreenView {
    Q_OBJECT
    QML_ELEMENT
    // The place is kept: an alarm rings, or rang in the night that still runs.
    Q_PROPERTY(bool held READ held NOTIFY changed)
    Q_PROPERTY(bool ringing READ ringing NOTIFY changed)

public:
    explicit AlarmPlace(QObject* parent = nullptr);

    [[nodiscard]] bool held() const { return m_held; }
    [[nodiscard]] bool ringing() const;

protected:
    void surfaceUpdated() override;

private:
    bool m_held = false;
};

} // namespace somvale
