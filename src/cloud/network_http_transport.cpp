#include "network_http_transport.h"

#include <QCoroNetworkReply>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>
#include <mutex>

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

// Qt reports a 4xx or 5xx status as an error too, and a redirect it did not follow as another: those
// are answers whose status the caller judges. Every other error (a reset or close, a broken chunk, a
// lost connection) cuts the exchange short.
bool isAnsweredStatus(QNetworkReply::NetworkError error, int status) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::NoError:
        return true;
    case E::ContentAccessDenied:
    case E::ContentOperationNotPermittedError:
    case E::ContentNotFoundError:
    case E::AuthenticationRequiredError:
    case E::ContentReSendError:
    case E::ContentConflictError:
    case E::ContentGoneError:
    case E::UnknownContentError:
    case E::ProtocolInvalidOperationError:
    case E::InternalServerError:
    case E::OperationNotImplementedError:
    case E::ServiceUnavailableError:
    case E::UnknownServerError:
        return status >= 400;
    case E::ProxyAuthenticationRequiredError:
        return status == 407;
    case E::InsecureRedirectError:
    case E::TooManyRedirectsError:
        return status >= 300 && status <= 399;
    default:
        return false;
    }
}

// Fewer body bytes than the answer declared: the connection ended before the body did. Qt reports
// most such cuts itself, but not a chunked body that also declares a longer length (it goes by the
// chunks alone).
bool isShortOfItsLength(const QNetworkReply* reply, const QByteArray& method, qint64 received) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool hasBody = method != "HEAD" && status >= 200 && status != 204 && status != 304 &&
                         !(status >= 300 && status <= 399);
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    return hasBody && declared.isValid() && received < declared.toLongLong();
}

// The body as it arrives. It is read out of the reply at once, so Qt holds no more than a small
// read-ahead of it, and counted whatever its transfer encoding.
struct ArrivingBody {
    QByteArray bytes;
    bool tooLarge = false;
};

// Qt reads no further ahead of the body collected so far than this.
constexpr qint64 readAhead = 64 * 1024;

// Collects the body and ends the exchange once it is known to pass the cap: at once when the answer
// declares such a length, otherwise the moment that much has arrived. The abort is posted so the
// caller does not resume inside the reply's own signal; until it runs nothing more is read out, so
// Qt stops at its read-ahead.
void collectBody(QNetworkReply* reply, const std::shared_ptr<ArrivingBody>& body) {
    constexpr qint64 cap = NetworkHttpTransport::maxReplyBytes;
    // Qt hands a read buffer size set before the request has started to nobody, and its network
    // thread then reads on as fast as the peer sends: set it once the start has run, and again with
    // the headers.
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(readAhead); }, Qt::QueuedConnection);
    const auto stop = [reply, body] {
        if (body->tooLarge)
            return;
        body->tooLarge = true;
        body->bytes = QByteArray();
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop] {
        reply->setReadBufferSize(readAhead);
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > cap && !isRedirect(reply))
            stop();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, stop] {
        if (body->tooLarge)
            return;
        body->bytes += reply->readAll();
        if (body->bytes.size() > cap)
            stop();
    });
}

// Cuts one exchange when its caller has gone. The token may be cancelled on any thread, so the abort is
// posted to the reply's thread (never run inside cancel() itself); once the exchange has ended the reply
// is forgotten, under the lock, before it is deleted.
class ExchangeCanceller {
public:
    ExchangeCanceller(QNetworkReply* reply, CancelToken token)
        : m_token(std::move(token))
        , m_shared(std::make_shared<Shared>()) {
        m_shared->reply = reply;
        m_id = m_token.onCancel([shared = m_shared] {
            std::lock_guard lock(shared->mutex);
            QNetworkReply* const target = shared->reply;
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target,
                [target, shared] {
                    if (!target->isRunning())
                        return;
                    shared->cancelled = true;
                    target->abort();
                },
                Qt::QueuedConnection);
        });
    }
    ExchangeCanceller(const ExchangeCanceller&) = delete;
    ExchangeCanceller& operator=(const ExchangeCanceller&) = delete;
    ~ExchangeCanceller() { finish(); }

    // Read on the reply's thread once the exchange has ended.
    [[nodiscard]] bool cancelled() const { return m_shared->cancelled; }

    void finish() {
        m_token.removeCallback(m_id);
        std::lock_guard lock(m_shared->mutex);
        m_shared->reply = nullptr;
    }

private:
    struct Shared {
        std::mutex mutex;
        QNetworkReply* reply = nullptr;
        bool cancelled = false; // only touched on the reply's thread
    };

    CancelToken m_token;
    std::shared_ptr<Shared> m_shared;
    CancelToken::CallbackId m_id = 0;
};

HttpResult cancelledResult() {
    return HttpResult{-1, {}, HttpTransportFailure{QStringLiteral("The request was cancelled."), false}};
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
    if (request.cancel.isCancelled())
        co_return cancelledResult();

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);
    // Bodies are small JSON: ask for them uncompressed. Qt drops the declared length of a body it
    // decompresses itself, and then takes a close short of that length for the body's end.
    networkRequest.setRawHeader("Accept-Encoding", "identity");
    for (const auto& [name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);

    QNetworkReply* reply = m_manager.sendCustomRequest(networkRequest, request.method, request.body);
    auto timedOut = std::make_shared<bool>(false);
    auto body = std::make_shared<ArrivingBody>();
    collectBody(reply, body);
    ExchangeCanceller canceller(reply, request.cancel);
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
    canceller.finish();
    reply->deleteLater();
    if (!body->tooLarge && reply->isOpen())
        body->bytes += reply->readAll();

    // A caller that has gone wants no answer, whatever else cut the exchange meanwhile.
    if (canceller.cancelled())
        co_return cancelledResult();
    if (*timedOut)
        co_return HttpResult{-1, {}, HttpTransportFailure{QStringLiteral("The request timed out."), true}};
    if (body->tooLarge || body->bytes.size() > maxReplyBytes)
        co_return HttpResult{
            -1, {}, HttpTransportFailure{QStringLiteral("The reply is larger than 1 MiB."), false}};
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttribute.isValid()) {
        // A cut answer is no answer, whatever its status and whatever its bytes so far parse as.
        if (!isAnsweredStatus(reply->error(), statusAttribute.toInt()))
            co_return HttpResult{
                -1, {}, HttpTransportFailure{withoutUserInfo(reply->errorString(), request.url), false}};
        if (isShortOfItsLength(reply, request.method, body->bytes.size()))
            co_return HttpResult{
                -1, {}, HttpTransportFailure{QStringLiteral("The reply ended before its body did."), false}};
        co_return HttpResult{statusAttribute.toLongLong(), body->bytes, std::nullopt};
    }
    if (reply->error() != QNetworkReply::NoError) {
        co_return HttpResult{
            -1, {}, HttpTransportFailure{withoutUserInfo(reply->errorString(), request.url), false}};
    }
    co_return HttpResult{-1, body->bytes, std::nullopt};
}

NetworkHttpTransport& NetworkHttpTransport::shared() {
    // Never destroyed: it lives as long as the process and must not outlive the event loop in a
    // destructor.
    static SystemScheduler* scheduler = new SystemScheduler;
    static NetworkHttpTransport* transport = new NetworkHttpTransport(*scheduler);
    return *transport;
}

} // namespace somvale
