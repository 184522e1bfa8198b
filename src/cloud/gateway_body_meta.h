#pragma once

#include "core/gateway_quota.h"

#include <QString>

#include <optional>

namespace somvale {

// What a relay JSON body says besides the label.
struct GatewayBodyMeta {
    std::optional<GatewayQuota> quota;
    std::optional<QString> sleepDay;
    std::optional<QString> errorCode;

    friend bool operator==(const GatewayBodyMeta&, const GatewayBodyMeta&) = default;
};

} // namespace somvale
