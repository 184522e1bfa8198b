#pragma once

#include "platform/app_lifecycle.h"

namespace somvale {

// What the desktop lifecycle is derived from. Keyboard focus is deliberately absent: on a desktop
// another window taking focus must not pause the guard.
struct LifecycleInputs {
    bool windowVisible = true;
    bool windowMinimised = false;
    // The session is locked (logind's LockedHint or the screen saver's active state).
    bool sessionLocked = false;
    // Qt reports the application suspended or hidden (platforms that manage application state).
    bool platformSuspended = false;
};

namespace LifecycleMapping {

// Background when the guard cannot be seen or cannot run: the window hidden or minimised, the session
// locked, or the platform suspending the program; active otherwise. Nothing on a desktop maps to
// inactive.
[[nodiscard]] LifecyclePhase phaseFor(const LifecycleInputs& inputs);

} // namespace LifecycleMapping

} // namespace somvale
