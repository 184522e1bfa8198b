#pragma once

#include "cloud/http_transport.h"
#include "platform/scheduler.h"

#include <QNetworkAccessManager>
#include <QObject>

class QNetworkProxy;

namespace somvale {

// The real transport: one long-lived QNetworkAccessManager on the thread that owns this object.
// Only http and https are sent; redirects are followed within the same origin only (so a token never
// travels to another host); nothing is answered from or stored in a cache; the status attribute
// decides, and a time-out is our own timer, so it is told apart from other aborts. A reply body is
// read up to maxReplyBytes: a longer one ends the exchange as a transport failure as soon as it
// passes that size, so no outside answer can make the process hold more.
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
