#pragma once

#include "cloud/http_transport.h"

#include <QObject>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace somvale::test {

// An in-memory transport. Every request is recorded; its answer comes from the queue of scripted
// results (in order), else from the handler, else a 404. The caller resumes through the event queue,
// never inline. In hold mode answers wait until the test releases them, so overlapping calls can be
// interleaved on purpose.
class FakeHttpTransport final : public HttpTransport {
public:
    FakeHttpTransport();
    ~FakeHttpTransport() override;

    QCoro::Task<HttpResult> send(HttpRequest request) override;

    // Scripted answers, used in the order they were queued.
    void enqueue(HttpResult result);
    void enqueue(std::int64_t status, const QByteArray& body);
    void enqueueFailure(const QString& message, bool timedOut = false);
    // Answers requests once the queue is empty.
    void setHandler(std::function<HttpResult(const HttpRequest&)> handler);

    void setHold(bool hold);
    // Answers of held requests are decided when the request arrives; this delivers one of them.
    void release(std::size_t heldIndex = 0);
    [[nodiscard]] std::size_t heldCount() const;

    [[nodiscard]] const std::vector<HttpRequest>& requests() const { return m_requests; }
    // "GET /v1/config" for each request so far.
    [[nodiscard]] QStringList requestLines() const;
    [[nodiscard]] static QByteArray header(const HttpRequest& request, const QByteArray& name);

private:
    struct Pending;
    HttpResult answer(const HttpRequest& request);

    std::vector<HttpRequest> m_requests;
    std::deque<HttpResult> m_queue;
    std::function<HttpResult(const HttpRequest&)> m_handler;
    bool m_hold = false;
    std::vector<std::shared_ptr<Pending>> m_held;
    std::unique_ptr<QObject> m_context;
};

} // namespace somvale::test
