#pragma once

#include "cloud/relay_http_error.h"

#include <QString>

#include <exception>
#include <optional>

namespace somvale {

// How the controller reads a failed cloud call or round: the relay's HTTP failure inside it, whether it
// is a quota refusal, and the short code of the event's "error" field.
namespace CloudFailures {

// The relay HTTP failure inside a RelayError of kind http; nothing for every other error.
[[nodiscard]] std::optional<RelayHTTPError> relayHTTP(const std::exception_ptr& error);
// A relay refusal for quota: HTTP 429, or a quota that has nothing left. Not a failure of the round.
[[nodiscard]] bool isClassifyQuotaRefusal(const std::exception_ptr& error);
// The HTTP exchange of the relay or of the direct client ended without an answer.
[[nodiscard]] bool isTransportFailure(const std::exception_ptr& error);
// A night round's code: the relay's own code or "http_<status>"; "transport", "relay_disabled",
// "empty_image", "bad_json" for the other relay failures; "capture" for any CaptureError; "error" else.
[[nodiscard]] QString cycleErrorCode(const std::exception_ptr& error,
                                     const std::optional<RelayHTTPError>& http);
// A manual sample's code: "quota_retry" for a relay 429, else the relay's own code or "http_<status>"
// for a relay HTTP failure; "error" for everything else.
[[nodiscard]] QString sampleErrorCode(const std::exception_ptr& error);

} // namespace CloudFailures

} // namespace somvale
