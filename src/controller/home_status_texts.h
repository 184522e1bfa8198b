#pragma once

#include "core/gateway_quota.h"
#include "core/interface_enums.h"
#include "core/moment.h"
#include "text/capture_readout.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace somvale {

// The published state the home texts are derived from.
struct HomeStatusInput {
    AppLanguage language = AppLanguage::zh;
    GuardPhase phase = GuardPhase::idle;
    bool alarming = false;
    std::int64_t consecutiveFailures = 0;
    std::optional<CaptureReadout> lastReadout;
    bool settling = false;
    std::int64_t settleSecondsLeft = 0;
    FillLightMode fillMode = FillLightMode::frontScreen;
    bool torchHardwareOn = false; // the torch as last reported, not the switch
    std::int64_t intervalSeconds = 8;
    QString snoreHint;
    std::optional<GatewayQuota> gatewayQuota;
    bool relayClassifyCapped = false; // as published: already limited to the current sleep day
    bool cameraLive = false;
    bool aimPreviewOn = false;
    Moment now; // for the quota's sleep day
};

// The home screen's headline, detail, result and reason texts, the relay quota notice and whether the
// live picture shows: pure functions of the published state, in its language.
namespace HomeStatusTexts {

// The settle minute shows while settling in a guarding night, or in a start from idle.
[[nodiscard]] bool settleShows(const HomeStatusInput& in);
[[nodiscard]] QString headline(const HomeStatusInput& in);
[[nodiscard]] QString detail(const HomeStatusInput& in);
// Empty without a readout.
[[nodiscard]] QString displayResult(const HomeStatusInput& in);
// Empty without a readout; ignores the alarm flags.
[[nodiscard]] QString displayReason(const HomeStatusInput& in);
// The held quota when it belongs to the sleep day of `now` (or names none).
[[nodiscard]] std::optional<GatewayQuota> quotaForToday(const std::optional<GatewayQuota>& quota, Moment now);
// Used up, else the capped refusal, else low; nothing otherwise.
[[nodiscard]] std::optional<QString> gatewayQuotaLine(const HomeStatusInput& in);
// The live camera picture: during the settle minute, or while the aim preview is open outside a night.
[[nodiscard]] bool showsAimPreview(const HomeStatusInput& in);

} // namespace HomeStatusTexts

} // namespace somvale
