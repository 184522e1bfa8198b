#include "vibrator.h"

namespace somvale {

void NoVibrator::vibrate() {}

} // namespace somvale
