#pragma once

#include "core/cancel_token.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace somvale {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // Sent in this order.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{0};
    // Cancelled when the caller has gone: the exchange is then cut at once. The default is never cancelled.
    CancelToken cancel;
};

// The request did not complete: no connection, reset, refused redirect without answer, time-out,
// cancelled by its caller.
struct HttpTransportFailure {
    QString message;
    bool timedOut = false;
};

struct HttpResult {
    // The HTTP status; -1 when the answer was not an HTTP response.
    std::int64_t status = -1;
    QByteArray body;
    // Set when there is no answer at all; status and body are then meaningless.
    std::optional<HttpTransportFailure> failure;
};

// Sends one request and gives the answer whatever its status; judging the status is the caller's.
// The caller resumes on its own thread, through the event queue.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual QCoro::Task<HttpResult> send(HttpRequest request) = 0;
};

} // namespace somvale
