#pragma once

namespace somvale::TorchLevel {

// Limits of the rear torch's level, a fraction of the torch's full brightness.
inline constexpr double minimum = 0.01;
inline constexpr double suggested = 0.02;

// min(max(level, 0.01), 1.0). A NaN level gives the minimum, so the torch never receives it.
[[nodiscard]] double clamp(double level);
// Widened to double, clamped, narrowed back.
[[nodiscard]] float clamp(float level);

} // namespace somvale::TorchLevel
