#pragma once

#include <QString>

#include <cstdint>

namespace somvale {

// The relay's classify quota for one sleep day, exactly as the relay sent it: nothing is checked,
// negative counts included. An empty sleepDay means the relay named none.
struct GatewayQuota {
    std::int64_t classifyUsed = 0;
    std::int64_t classifyLimit = 0;
    std::int64_t classifyRemaining = 0;
    QString sleepDay;

    friend bool operator==(const GatewayQuota&, const GatewayQuota&) = default;
};

} // namespace somvale
