/*
 * Sorts the exception left by a failed cloud call into answers the controller can branch on or
 * write down: an HTTP failure, a yes or no, or a short code. The type inside an exception_ptr is
 * found by throwing it again, so two local helpers rethrow and catch, and the public functions
 * work on what those return. A null pointer matches no type in either helper.
 */
#include "controller/cloud_failures.h"

#include "cloud/minimax_error.h"
#include "cloud/relay_error.h"
#include "devices/capture_error.h"

namespace somvale::CloudFailures {

namespace {

// The relay error inside `error`, or null.
template <typename E> const E* as(const std::exception_ptr& error, E& storage) {
    // Rethrowing a null exception_ptr is undefined, so null is answered before the try.
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        // The caught object may end with the handler, so it is copied out. The returned pointer is
        // to the caller's `storage` and lasts as long as that does.
        storage = e;
        return &storage;
    } catch (...) {
        return nullptr;
    }
}

QString httpCode(const RelayHTTPError& http) {
    // An empty code counts as none: status 503 with an empty code gives "http_503".
    if (http.errorCode && !http.errorCode->isEmpty())
        return *http.errorCode;
    return QStringLiteral("http_") + QString::number(http.status);
}

bool isCaptureError(const std::exception_ptr& error) {
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

std::optional<RelayHTTPError> relayHTTP(const std::exception_ptr& error) {
    // The badJSON value only gives `as` something to assign to; it is not looked at unless a relay
    // error was caught.
    RelayError storage = RelayError::badJSON();
    const RelayError* relay = as(error, storage);
    if (!relay || relay->kind() != RelayError::Kind::http)
        return std::nullopt;
    return relay->httpError();
}

bool isClassifyQuotaRefusal(const std::exception_ptr& error) {
    const auto http = relayHTTP(error);
    if (!http)
        return false;
    // A 429 counts even without a quota, and a quota with 0 remaining counts under any other
    // status.
    return http->status == 429 || (http->quota && http->quota->classifyRemaining <= 0);
}

bool isTransportFailure(const std::exception_ptr& error) {
    RelayError relayStorage = RelayError::badJSON();
    if (const RelayError* relay = as(error, relayStorage))
        return relay->kind() == RelayError::Kind::transport;
    MiniMaxError directStorage = MiniMaxError::badJSON();
    if (const MiniMaxError* direct = as(error, directStorage))
        return direct->kind() == MiniMaxError::Kind::transport;
    return false;
}

QString cycleErrorCode(const std::exception_ptr& error, const std::optional<RelayHTTPError>& http) {
    // A failure already extracted by the caller wins, and `error` is then not looked at.
    if (http)
        return httpCode(*http);
    RelayError storage = RelayError::badJSON();
    if (const RelayError* relay = as(error, storage)) {
        switch (relay->kind()) {
        case RelayError::Kind::http:
            return httpCode(relay->httpError());
        case RelayError::Kind::transport:
            return QStringLiteral("transport");
        case RelayError::Kind::disabled:
            return QStringLiteral("relay_disabled");
        case RelayError::Kind::emptyImage:
            return QStringLiteral("empty_image");
        case RelayError::Kind::badJSON:
            return QStringLiteral("bad_json");
        }
    }
    if (isCaptureError(error))
        return QStringLiteral("capture");
    return QStringLiteral("error");
}

QString sampleErrorCode(const std::exception_ptr& error) {
    const auto http = relayHTTP(error);
    if (!http)
        return QStringLiteral("error");
    // Tested before the relay's own code, so a 429 that carries a code still gives "quota_retry"
    // here, while cycleErrorCode would give that code.
    if (http->status == 429)
        return QStringLiteral("quota_retry");
    return httpCode(*http);
}

} // namespace somvale::CloudFailures
