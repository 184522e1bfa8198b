#pragma once

#include "cloud/http_transport.h"
#include "platform/tasks/scheduler.h"

#include <QNetworkAccessManager>
#include <QObject>

class QNetworkProxy;

namespace somvale {

// The real transport: one long-lived QNetworkAccessManager on the thread that owns this object.
// Only http and https are sent; redirects are followed within the same origin only (so a token never
// travels to another host); nothing is answered from or stored in a cache; the status attribute
// decides, and a time-out is our own timer, so it is told apart from other aborts. The body is read
// out as it arrives and counted whatever its transfer encoding: once it passes maxReplyBytes the
// exchange is aborted as a transport failure, so no outside answer can make the process hold more.
// (Qt's network thread collects a 401 or 407 body whole before it tells anything of it; only the
// time-out bounds those.)
// A request whose cancel token is cancelled (its caller has gone) is aborted at once, not drained, and
// ends as a transport failure that is no time-out.
// Only a whole answer is an answer: an exchange cut by a network error, or ended before the length
// it declared, is a transport failure whatever its status; a whole 4xx or 5xx answer is a status.
class NetworkHttpTransport final : public QObject, public HttpTransport {
    Q_OBJECT
public:
    // Far above any answer of the relay or the language model (a few kilobytes at most).
    static constexpr qint64 maxReplyBytes = qint64(1) << 20;

    explicit NetworkHttpTransport(Scheduler& scheduler, QObject* parent = nullptr);

    QCoro::Task<HttpResult> send(HttpRequest request) override;
    void setProxy(const QNetworkProxy& proxy);

    // The process-wide instance on the GUI thread; first use must be on that thread.
    [[nodiscard]] static NetworkHttpTransport& shared();

private:
    Scheduler& m_scheduler;
    QNetworkAccessManager m_manager;
};

} // namespace somvale
