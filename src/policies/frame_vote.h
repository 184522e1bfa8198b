#pragma once

#include "core/gateway_quota.h"

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace somvale {

// The verdict on one still. The case order and the wire labels are stored data (event lines, archive
// sidecars): never reorder or rename them. "No vote" is an absent optional, never a fifth case.
enum class FrameVote { maskOn, maskOff, noPerson, uncertain };

// "MASK_ON", "MASK_OFF", "NO_PERSON", "UNCERTAIN".
[[nodiscard]] QString rawValue(FrameVote vote);
// Exact, case-sensitive match of the wire labels; anything else gives no vote.
[[nodiscard]] std::optional<FrameVote> frameVoteFromRaw(const QString& raw);
// Hashes the wire label, so the hash agrees with the stored text.
[[nodiscard]] size_t qHash(FrameVote vote, size_t seed = 0) noexcept;

// What either cloud client returns for one still.
struct CloudClassification {
    CloudClassification() = default;
    CloudClassification(FrameVote vote, double confidence, QString raw, std::int64_t promptTokens = -1,
                        std::int64_t completionTokens = -1, std::optional<GatewayQuota> quota = std::nullopt,
                        std::optional<QString> sleepDay = std::nullopt)
        : vote(vote), confidence(confidence), raw(std::move(raw)), promptTokens(promptTokens),
          completionTokens(completionTokens), quota(std::move(quota)), sleepDay(std::move(sleepDay))
    {
    }

    FrameVote vote = FrameVote::uncertain;
    // 0.85 for a definite vote, 0.35 for uncertain.
    double confidence = 0;
    // The reply as received, trimmed and cut to 80 user-perceived characters, for display.
    QString raw;
    // Token counts the model reported; -1 when unknown.
    std::int64_t promptTokens = -1;
    std::int64_t completionTokens = -1;
    // Only the relay client fills these.
    std::optional<GatewayQuota> quota;
    std::optional<QString> sleepDay;

    friend bool operator==(const CloudClassification&, const CloudClassification&) = default;
};

} // namespace somvale
