/*
 * Turns one published state snapshot into the home screen's wording and its picture switch.
 * Nothing is kept between calls, so the same input gives the same choice of text. The settle check
 * overrides both headline and detail, and detail takes its reason from the same function that
 * serves the reason text. In the chains of early returns, order is priority.
 */
#include "controller/home_status_texts.h"

#include "cloud/gateway_quota_policy.h"
#include "policies/cloud_upload_policy.h"
#include "text/l10n.h"

namespace somvale::HomeStatusTexts {

bool settleShows(const HomeStatusInput& in) {
    return in.settling && (in.phase == GuardPhase::guarding || in.phase == GuardPhase::idle);
}

QString headline(const HomeStatusInput& in) {
    const L10n l10n(in.language);
    if (settleShows(in))
        return l10n.settleHeadline(in.settleSecondsLeft);
    const auto& readout = in.lastReadout;
    return l10n.headline(in.phase, in.alarming, in.consecutiveFailures,
                         readout ? readout->vote : std::nullopt, readout && readout->unjudged,
                         readout && readout->aimMissed);
}

QString detail(const HomeStatusInput& in) {
    const L10n l10n(in.language);
    if (settleShows(in))
        return l10n.settleDetail();
    // Stays nullopt without a readout, because displayReason would give an empty string, which is
    // a different value from no reason.
    std::optional<QString> reason;
    if (in.lastReadout)
        reason = displayReason(in);
    return l10n.detail(in.phase, in.fillMode, in.torchHardwareOn, in.intervalSeconds, in.alarming, reason,
                       in.snoreHint);
}

QString displayResult(const HomeStatusInput& in) {
    if (!in.lastReadout)
        return {};
    const L10n l10n(in.language);
    const CaptureReadout& readout = *in.lastReadout;
    // Either flag counts: the readout's own alarm or the one sounding now. An alarm skips the
    // local-only and paused texts, but not aimMissed or unjudged. So localOnly with alarming set
    // and no vote ends at resultLabel(uncertain, true).
    const bool alarmed = readout.alarmed || in.alarming;
    if (readout.aimMissed)
        return l10n.aimSoftResult();
    if (readout.localOnly && !alarmed)
        return l10n.localOnlyResult();
    if (readout.cloudPaused && !alarmed)
        return l10n.pausedResult();
    if (readout.unjudged)
        return l10n.unjudged();
    return l10n.resultLabel(readout.vote.value_or(FrameVote::uncertain), alarmed);
}

QString displayReason(const HomeStatusInput& in) {
    if (!in.lastReadout)
        return {};
    const L10n l10n(in.language);
    const CaptureReadout& readout = *in.lastReadout;
    if (readout.aimMissed)
        return l10n.aimSoftHint();
    if (readout.localOnly)
        return l10n.resumeExhausted();
    if (readout.cloudPaused)
        return l10n.pausedReason();
    if (readout.unjudged)
        return l10n.noKeyReason();
    return l10n.cloudReason(readout.vote.value_or(FrameVote::uncertain), readout.raw);
}

std::optional<GatewayQuota> quotaForToday(const std::optional<GatewayQuota>& quota, Moment now) {
    if (!quota)
        return std::nullopt;
    // A quota without a sleep day passes as current; one naming another day is dropped, so
    // yesterday's 0 remaining can't show as used up today.
    if (!quota->sleepDay.isEmpty() && quota->sleepDay != CloudUploadPolicy::dayKey(now))
        return std::nullopt;
    return quota;
}

std::optional<QString> gatewayQuotaLine(const HomeStatusInput& in) {
    const L10n l10n(in.language);
    const auto today = quotaForToday(in.gatewayQuota, in.now);
    if (today && today->classifyRemaining <= 0)
        return l10n.gatewayQuotaSoftEmpty(*today);
    // Tested before the low notice: with 3 remaining and the cap set, this line wins; with 0
    // remaining, the one above does.
    if (in.relayClassifyCapped)
        return l10n.gatewayQuotaSoftUnknown();
    if (today && GatewayQuotaPolicy::isLow(*today))
        return l10n.gatewayQuotaLow(*today);
    return std::nullopt;
}

bool showsAimPreview(const HomeStatusInput& in) {
    // Settling counts here in whatever phase, unlike in settleShows.
    return in.cameraLive && (in.settling || (in.phase != GuardPhase::guarding && in.aimPreviewOn));
}

} // namespace somvale::HomeStatusTexts
