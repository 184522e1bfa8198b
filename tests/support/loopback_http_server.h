#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace somvale::test {

// One request as it arrived on the wire.
struct LoopbackRequest {
    QByteArray method;
    QByteArray target;                                // path and query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers; // in wire order, names as sent
    QByteArray body;

    // The first header of that name (case-insensitive); empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
    [[nodiscard]] bool hasHeader(const QByteArray& name) const;
};

// What the server does with one request.
struct LoopbackReply {
    enum class Action {
        answer,             // send status, headers and body, then close the connection
        silent,             // never answer; keep the connection open
        closeWithoutAnswer, // close the connection at once
    };
    Action action = Action::answer;
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Without a Content-Length the body ends when the connection closes.
    bool declareLength = true;
    // Keep the connection open after the answer, as a server still sending would.
    bool keepOpen = false;

    [[nodiscard]] static LoopbackReply json(int status, const QByteArray& body);
    [[nodiscard]] static LoopbackReply text(int status, const QByteArray& body);
    [[nodiscard]] static LoopbackReply redirect(int status, const QUrl& location);
    [[nodiscard]] static LoopbackReply silent();
    [[nodiscard]] static LoopbackReply closeWithoutAnswer();
};

// A small HTTP/1.1 server on 127.0.0.1 (a free port) that answers from a script: queued replies in
// order, then the handler, then 404. Requests need a Content-Length body (no chunked uploads).
// Lives on the thread that made it; tests run its event loop while a client waits.
class LoopbackHttpServer final : public QObject {
    Q_OBJECT
public:
    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Listens on 127.0.0.1; false when that fails.
    bool listen();
    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>" followed by the path.
    [[nodiscard]] QUrl url(const QString& path = QString()) const;

    void enqueue(LoopbackReply reply);
    void setHandler(std::function<LoopbackReply(const LoopbackRequest&)> handler);

    [[nodiscard]] const std::vector<LoopbackRequest>& requests() const { return m_requests; }
    // Connections accepted so far (a client that retries opens another one).
    [[nodiscard]] int connectionCount() const { return m_connections; }

Q_SIGNALS:
    void requestReceived();

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const LoopbackReply& reply);

    QTcpServer m_server;
    std::deque<LoopbackReply> m_queue;
    std::function<LoopbackReply(const LoopbackRequest&)> m_handler;
    std::vector<LoopbackRequest> m_requests;
    int m_connections = 0;
};

} // namespace somvale::test
