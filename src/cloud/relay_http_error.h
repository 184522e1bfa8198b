#pragma once

#include "core/gateway_quota.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace somvale {

// One relay response outside 2xx, with what its body said besides the snippet.
struct RelayHTTPError {
    std::int64_t status = 0;
    // The body with white-space runs made one blank and control characters removed, at most 160
    // characters; not trimmed.
    QString snippet;
    // Cleaned the same way, at most 64 characters, trimmed, never empty.
    std::optional<QString> errorCode;
    // Only a text of the day-key form, YYYY-MM-DD.
    std::optional<QString> sleepDay;
    std::optional<GatewayQuota> quota;

    friend bool operator==(const RelayHTTPError&, const RelayHTTPError&) = default;
};

} // namespace somvale
