#include "network_http_transport.h"

#include <QCoroNetworkReply>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace somvale {

namespace {

// Qt's error texts may quote the URL, user information included; keep that out.
QString withoutUserInfo(QString message, const QUrl& url) {
    if (url.userInfo().isEmpty())
        return message;
    const QUrl clean = url.adjusted(QUrl::RemoveUserInfo);
    message.replace(url.toString(), clean.toString());
    message.replace(url.toDisplayString(), clean.toDisplayString());
    message.replace(QString::fromUtf8(url.toEncoded()), QString::fromUtf8(clean.toEncoded()));
    return message;
}

bool isRedirect(const QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status <= 399;
}

// Ends the exchange once its body is known to pass the cap: at once when the answer declares such a
// length, otherwise when that much has arrived. Qt stops reading from the network while its buffer
// holds more than the cap, so the abort, posted to avoid re-entering the reply from its own signal,
// finds no more than that.
void watchSize(QNetworkReply* reply, const std::shared_ptr<bool>& tooLarge) {
    constexpr qint64 cap = NetworkHttpTransport::maxReplyBytes;
    reply->setReadBufferSize(cap + 1);
    const auto stop = [reply, tooLarge] {
        if (*tooLarge)
            return;
        *tooLarge = true;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > cap && !isRedirect(reply))
            stop();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, stop] {
        if (reply->bytesAvailable() > cap)
            stop();
    });
}

} // namespace

NetworkHttpTransport::NetworkHttpTransport(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_manager(this) {
    m_manager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_manager.setCache(nullptr);
}

void NetworkHttpTransport::setProxy(const QNetworkProxy& proxy) {
    m_manager.setProxy(proxy);
}

QCoro::Task<HttpResult> NetworkHttpTransport::send(HttpRequest request) {
    const QString scheme = request.url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        co_return HttpResult{-1, {}, HttpTransportFailure{QStringLiteral("Unsupported URL scheme"), false}};
    }

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto& [name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);

    QNetworkReply* reply = m_manager.sendCustomRequest(networkRequest, request.method, request.body);
    auto timedOut = std::make_shared<bool>(false);
    auto tooLarge = std::make_shared<bool>(false);
    watchSize(reply, tooLarge);
    Scheduler::TimerId timer = 0;
    if (request.timeout.count() > 0) {
        QPointer<QNetworkReply> guarded(reply);
        timer = m_scheduler.schedule(request.timeout, reply, [guarded, timedOut] {
            if (guarded && guarded->isRunning()) {
                *timedOut = true;
                guarded->abort();
            }
        });
    }
    if (!reply->isFinished())
        co_await reply;
    if (timer != 0)
        m_scheduler.cancel(timer);
    reply->deleteLater();

    if (*timedOut)
        co_return HttpResult{-1, {}, HttpTransportFailure{QStringLiteral("The request timed out."), true}};
    if (*tooLarge || reply->bytesAvailable() > maxReplyBytes)
        co_return HttpResult{
            -1, {}, HttpTransportFailure{QStringLiteral("The reply is larger than 1 MiB."), false}};
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttribute.isValid())
        co_return HttpResult{statusAttribute.toLongLong(), reply->readAll(), std::nullopt};
    if (reply->error() != QNetworkReply::NoError) {
        co_return HttpResult{
            -1, {}, HttpTransportFailure{withoutUserInfo(reply->errorString(), request.url), false}};
    }
    co_return HttpResult{-1, reply->readAll(), std::nullopt};
}

NetworkHttpTransport& NetworkHttpTransport::shared() {
    // Never destroyed: it lives as long as the process and must not outlive the event loop in a
    // destructor.
    static SystemScheduler* scheduler = new SystemScheduler;
    static NetworkHttpTransport* transport = new NetworkHttpTransport(*scheduler);
    return *transport;
}

} // namespace somvale
