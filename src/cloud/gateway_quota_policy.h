#pragma once

#include "core/gateway_quota.h"

namespace somvale::GatewayQuotaPolicy {

// At least one call and at most a twentieth of the limit left. The product cannot overflow: a
// remaining count whose twentyfold passes the 64-bit range is not low.
[[nodiscard]] inline bool isLow(const GatewayQuota& quota) {
    if (quota.classifyRemaining <= 0 || quota.classifyLimit <= 0)
        return false;
    std::int64_t twenty = 0;
    if (__builtin_mul_overflow(quota.classifyRemaining, std::int64_t{20}, &twenty))
        return false;
    return quota.classifyLimit >= twenty;
}

} // namespace somvale::GatewayQuotaPolicy
