#pragma once

#include "core/interface_enums.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace somvale {

// The status page's monitor score, 0..100, with what its one-line reason says; the reason is worded
// when it is shown (HealthMath::reason), so that it follows the language.
struct HealthSnapshot {
    std::int64_t score = 0;
    std::optional<std::int64_t> captureToJudgeMs;
    std::int64_t consecutiveFailures = 0;

    friend bool operator==(const HealthSnapshot&, const HealthSnapshot&) = default;
};

namespace HealthMath {

// A hint computed from the latest round: capture-to-judgment latency (70 when unknown, 100 up to
// 800 ms, falling linearly to 30 at 3000 ms and 5 at 5000 ms, 0 beyond; 25 off for a round over
// 10 s) and reliability (70, 12 less per consecutive failure, at most 60 less).
[[nodiscard]] HealthSnapshot score(std::optional<std::int64_t> captureToJudgeMs, std::optional<std::int64_t> roundMs,
                                   std::int64_t consecutiveFailures);
// The score's one-line reason, in Chinese for zh and in English otherwise; it always says the battery
// temperature is unknown, and a low score begins with a warning.
[[nodiscard]] QString reason(const HealthSnapshot& snapshot, AppLanguage language);

} // namespace HealthMath
} // namespace somvale
