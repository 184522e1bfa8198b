#include "alarm_place.h"

namespace somvale {

AlarmPlace::AlarmPlace(QObject* parent)
    : ScreenView(parent) {}

bool AlarmPlace::ringing() const {
    return surface() && surface()->alarming();
}

void AlarmPlace::surfaceUpdated() {
    // Kept from the alarm's start; given back only when its night is over (stopped, or ended by sleep).
    if (ringing())
        m_held = true;
    else if (!surface() || surface()->phase() != GuardPhase::guarding)
        m_held = false;
}

} // namespace somvale
