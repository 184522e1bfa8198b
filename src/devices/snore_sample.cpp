#include "snore_sample.h"

namespace somvale {

std::int16_t snoreSample(float sample) {
    // Written with negated comparisons so NaN lands on -1 rather than reaching the cast, which would
    // be undefined for NaN.
    float clamped = sample;
    if (!(clamped >= -1.0f))
        clamped = -1.0f;
    else if (clamped > 1.0f)
        clamped = 1.0f;
    return static_cast<std::int16_t>(clamped * 32767.0f);
}

} // namespace somvale
