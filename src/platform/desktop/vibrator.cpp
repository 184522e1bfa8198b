/*
 * Completes the interface with an empty body, so callers need no check.
 */
#include "platform/desktop/vibrator.h"

namespace somvale {

void NoVibrator::vibrate() {}

} // namespace somvale
