#pragma once

#include "core/gateway_quota.h"
#include "platform/files/preferences.h"

#include <optional>

namespace somvale::GatewayQuotaStore {

// The last relay quota kept in the user preferences across launches. Both operations also remove
// the obsolete "gateway_classify_blocked_day".
[[nodiscard]] std::optional<GatewayQuota> load(Preferences& preferences);
void save(Preferences& preferences, const GatewayQuota& quota);

} // namespace somvale::GatewayQuotaStore
