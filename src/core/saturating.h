#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace somvale {

// Double → Int64 truncating toward zero; values beyond the range clamp to its ends, NaN gives 0.
[[nodiscard]] inline std::int64_t saturatingInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Like saturatingInt64 but rounding to the nearest integer, halves away from zero.
[[nodiscard]] inline std::int64_t saturatingRoundedInt64(double value)
{
    return std::isnan(value) ? 0 : saturatingInt64(std::round(value));
}

[[nodiscard]] inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

// a − b; a difference beyond the range clamps to its end on the side it lies.
[[nodiscard]] inline std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        return a > b ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

} // namespace somvale
