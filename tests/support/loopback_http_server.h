#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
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
    // Send the body as one chunk and the last chunk ("Transfer-Encoding: chunked"), with no length.
    bool chunked = false;
    // A Content-Length other than the body's own size (a body that stops short of what it declared).
    std::optional<qint64> declaredLength;
    // After the body, keep sending filler (chunks when chunked, else raw bytes ended only by the close)
    // until the client closes the connection or the server's stream limit is reached.
    bool endless = false;
    // A pause before each piece of filler, as a slow sender would make (none: as fast as it is read).
    std::chrono::milliseconds streamPause{0};
    // Once the body is out, reset the connection instead of closing it (and send no last chunk).
    bool resetAfterBody = false;

    [[nodiscard]] static LoopbackReply json(int status, const QByteArray& body);
    [[nodiscard]] static LoopbackReply text(int status, const QByteArray& body);
    [[nodiscard]] static LoopbackReply redirect(int status, const QUrl& location);
    [[nodiscard]] static LoopbackReply silent();
    [[nodiscard]] static LoopbackReply closeWithoutAnswer();
    // A 200 whose body never ends: chunked, or ended only by a close that never comes.
    [[nodiscard]] static LoopbackReply endlessBody(bool chunked);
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

    // Filler bytes of endless bodies that have left the server so far.
    [[nodiscard]] qint64 streamedBytes() const { return m_streamed; }
    // Endless bodies that ended because the client closed the connection, and those that ended at the
    // limit (the client kept reading).
    [[nodiscard]] int streamsClosedByClient() const { return m_streamsClosedByClient; }
    [[nodiscard]] int streamsAtLimit() const { return m_streamsAtLimit; }
    [[nodiscard]] int streamsEnded() const { return m_streamsClosedByClient + m_streamsAtLimit; }
    // Silent replies whose connection the client closed.
    [[nodiscard]] int silentClosedByClient() const { return m_silentClosedByClient; }

Q_SIGNALS:
    void requestReceived();

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const LoopbackReply& reply);
    void stream(QTcpSocket* socket, QByteArray head, bool chunked, std::chrono::milliseconds pause);
    void sendEndlessly(int descriptor, QByteArray head, bool chunked, std::chrono::milliseconds pause);
    static void resetWhenWritten(QTcpSocket* socket);

    QTcpServer m_server;
    std::deque<LoopbackReply> m_queue;
    std::function<LoopbackReply(const LoopbackRequest&)> m_handler;
    std::vector<LoopbackRequest> m_requests;
    int m_connections = 0;
    int m_silentClosedByClient = 0;
    // Endless bodies are sent from threads of their own, as fast as a client on another thread reads.
    std::vector<std::thread> m_senders;
    std::atomic<bool> m_stopping{false};
    // An endless body stops after this much filler, so a client that never stops reading cannot keep
    // the server busy for ever.
    static constexpr qint64 streamLimit = qint64(256) << 20;
    std::atomic<qint64> m_streamed{0};
    std::atomic<int> m_streamsClosedByClient{0};
    std::atomic<int> m_streamsAtLimit{0};
};

} // namespace somvale::test
