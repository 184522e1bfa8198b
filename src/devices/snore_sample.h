#pragma once

#include <cstdint>

namespace somvale {

// One microphone sample as a 16-bit value for the snore analysis: clamped to [-1, 1], scaled by 32767
// and truncated toward zero, so full scale is ±32767 and never -32768. NaN counts as -1 (the clamp
// takes the lower bound first) and infinities clamp to the nearer bound.
[[nodiscard]] std::int16_t snoreSample(float sample);

} // namespace somvale
