/*
 * Answers HTTP requests from scripted data and resumes each waiting coroutine through a Qt signal.
 * send() logs the request, fixes its result in a shared Pending, then either parks that in m_held
 * or schedules its signal with a zero timer; release() schedules the signal for a parked one. The
 * coroutine and the timer's lambda both own the Pending, so it lasts until both have let go. A
 * result has to be scripted before its request is sent, because answer() runs inside send().
 */
#include "fake_http_transport.h"

#include <QCoroSignal>
#include <QStringList>
#include <QTimer>

namespace somvale::test {

namespace {

// Q_OBJECT in a .cpp needs the .moc include at the end of the file; without it the signal has no
// definition.
class Notifier : public QObject {
    Q_OBJECT
public:
    void fire() { Q_EMIT done(); }
Q_SIGNALS:
    void done();
};

} // namespace

struct FakeHttpTransport::Pending {
    HttpResult result;
    Notifier notifier;
    bool delivered = false;
};

FakeHttpTransport::FakeHttpTransport()
    : m_context(std::make_unique<QObject>()) {}

FakeHttpTransport::~FakeHttpTransport() = default;

void FakeHttpTransport::enqueue(HttpResult result) {
    m_queue.push_back(std::move(result));
}

void FakeHttpTransport::enqueue(std::int64_t status, const QByteArray& body) {
    enqueue(HttpResult{status, body, std::nullopt});
}

void FakeHttpTransport::enqueueFailure(const QString& message, bool timedOut) {
    enqueue(HttpResult{-1, {}, HttpTransportFailure{message, timedOut}});
}

void FakeHttpTransport::setHandler(std::function<HttpResult(const HttpRequest&)> handler) {
    m_handler = std::move(handler);
}

void FakeHttpTransport::setHold(bool hold) {
    m_hold = hold;
}

std::size_t FakeHttpTransport::heldCount() const {
    return m_held.size();
}

void FakeHttpTransport::release(std::size_t heldIndex) {
    if (heldIndex >= m_held.size())
        return;
    const std::shared_ptr<Pending> pending = m_held[heldIndex];
    // Later entries move down: with three held, release(1) turns index 2 into index 1.
    m_held.erase(m_held.begin() + static_cast<std::ptrdiff_t>(heldIndex));
    // With m_context as receiver, destroying the transport cancels timers that have not fired;
    // their sends stay suspended.
    QTimer::singleShot(0, m_context.get(), [pending] { pending->notifier.fire(); });
}

HttpResult FakeHttpTransport::answer(const HttpRequest& request) {
    if (!m_queue.empty()) {
        const HttpResult result = m_queue.front();
        m_queue.pop_front();
        return result;
    }
    if (m_handler)
        return m_handler(request);
    return HttpResult{404, QByteArrayLiteral("not scripted"), std::nullopt};
}

QCoro::Task<HttpResult> FakeHttpTransport::send(HttpRequest request) {
    m_requests.push_back(request);
    auto pending = std::make_shared<Pending>();
    pending->result = answer(request);
    if (m_hold)
        m_held.push_back(pending);
    else
        QTimer::singleShot(0, m_context.get(), [pending] { pending->notifier.fire(); });
    // Made in a statement of its own: g++ 12 mishandles temporaries inside co_await.
    auto delivered = qCoro(&pending->notifier, &Notifier::done);
    // The zero timer fires from the event loop, so this connects to the signal before it is
    // emitted.
    co_await delivered;
    co_return HttpResult(pending->result);
}

QStringList FakeHttpTransport::requestLines() const {
    QStringList lines;
    for (const HttpRequest& request : m_requests)
        lines.append(QString::fromLatin1(request.method) + u' ' + request.url.path());
    return lines;
}

QByteArray FakeHttpTransport::header(const HttpRequest& request, const QByteArray& name) {
    // The first match wins; a missing header gives an empty array.
    for (const auto& [key, value] : request.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

} // namespace somvale::test

#include "fake_http_transport.moc"
