/*
 * Any one condition is enough for background: a visible window in a locked session still gives
 * background.
 */
#include "lifecycle_mapping.h"

namespace somvale {

LifecyclePhase LifecycleMapping::phaseFor(const LifecycleInputs& inputs) {
    const bool hidden = !inputs.windowVisible || inputs.windowMinimised;
    if (hidden || inputs.sessionLocked || inputs.platformSuspended)
        return LifecyclePhase::background;
    return LifecyclePhase::active;
}

} // namespace somvale
