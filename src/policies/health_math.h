#pragma once

#include "core/interface_enums.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace somvale {

// The status page's monitor score, 0..100, with its one-line reason.
struct HealthSnapshot {
    std::int64_t score = 0;
    QString reason;

    friend bool operator==(const HealthSnapshot&, const HealthSnapshot&) = default;
};

namespace HealthMath {

// A hint computed from the latest round: capture-to-judgment latency (70 when unknown, 100 up to
// 800 ms, falling linearly to 30 at 3000 ms and 5 at 5000 ms, 0 beyond; 25 off for a round over
// 10 s) and reliability (70, 12 less per consecutive failure, at most 60 less). The reason is in
// Chinese for zh, in English otherwise, and always says the battery temperature is unknown.
[[nodiscard]] HealthSnapshot score(std::optional<std::int64_t> captureToJudgeMs, std::optional<std::int64_t> roundMs,
                                   std::int64_t consecutiveFailures, AppLanguage language);

} // namespace HealthMath
} // namespace somvale
