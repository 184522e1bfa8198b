/*
 * Bounds torch levels; the float overload defers to the double one.
 */
#include "torch_level.h"

#include <algorithm>
#include <cmath>

namespace somvale::TorchLevel {

double clamp(double level)
{
    // NaN makes the comparisons in std::max and std::min false and would pass through unchanged.
    if (std::isnan(level))
        return minimum;
    return std::min(std::max(level, minimum), 1.0);
}

float clamp(float level)
{
    return static_cast<float>(clamp(static_cast<double>(level)));
}

} // namespace somvale::TorchLevel
