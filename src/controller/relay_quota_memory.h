#pragma once

#include "cloud/relay_http_error.h"
#include "core/gateway_quota.h"
#include "core/moment.h"
#include "policies/frame_vote.h"

#include <QString>

#include <exception>
#include <optional>

namespace somvale {

class Preferences;

// The relay's classify quota as the controller keeps it: the last quota (stored across launches), the
// "capped" flag with the sleep day it belongs to, and whether the number-less refusal was already
// logged. It decides which "quota" lines are due; the caller writes them.
class RelayQuotaMemory {
public:
    // A "quota" line that is due.
    enum class Notice {
        none,
        usedUp,       // the quota ran out: L10n::gatewayQuotaSoftEmpty of quota()
        unknownLimit, // the first refusal without numbers: L10n::gatewayQuotaSoftUnknown
    };

    // The preferences must outlive the memory. Nothing is loaded yet.
    explicit RelayQuotaMemory(Preferences& preferences);

    // Launch: the stored quota, or none.
    void load();

    [[nodiscard]] const std::optional<GatewayQuota>& quota() const { return m_quota; }
    // The quota is used up on the sleep day of `now` (a cap of an earlier day no longer shows).
    [[nodiscard]] bool cappedAt(Moment now) const;

    // Stores and holds a quota (an empty sleep day becomes that of `now`) and sets the cap to whether
    // nothing remains. The used-up line is due once per used-up day.
    Notice remember(GatewayQuota quota, Moment now);
    // The quota of a successful relay answer, with the answer's sleep day when the quota names none.
    Notice rememberClassification(const CloudClassification& answer, Moment now);

    // What a failed call says about the quota: the relay HTTP failure inside `error` (none for other
    // errors), and the line due. A failure with a quota is remembered; a 429 without one sets the cap.
    struct Absorbed {
        std::optional<RelayHTTPError> http;
        Notice notice = Notice::none;
    };
    Absorbed absorbFailure(const std::exception_ptr& error, Moment now);

private:
    void setCap(bool capped, QString sleepDay);

    Preferences& m_preferences;
    std::optional<GatewayQuota> m_quota;
    bool m_capped = false;
    QString m_cappedDay; // the sleep day the cap was set on
    bool m_loggedUnknownCap = false;
};

} // namespace somvale
