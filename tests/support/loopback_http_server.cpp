/*
 * Accepts loopback connections, cuts the incoming bytes into HTTP requests and answers each with a
 * scripted reply. readFrom() collects bytes per socket until a request is complete, picks the
 * reply, records the request and passes both socket and reply to respond(), which writes the
 * answer, stays silent, closes, or starts a stream. Sockets, script and recorded requests belong
 * to the server's own thread; endless bodies run on sender threads, which share only the atomic
 * counters and the stop flag with it.
 */
#include "loopback_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace somvale::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Names the socket property that holds bytes of a request not yet complete between two readyRead
// signals.
const char* bufferProperty = "somvaleLoopbackBuffer";

} // namespace

QByteArray LoopbackRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool LoopbackRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

LoopbackReply LoopbackReply::json(int status, const QByteArray& body) {
    LoopbackReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = body;
    return reply;
}

LoopbackReply LoopbackReply::text(int status, const QByteArray& body) {
    LoopbackReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    reply.body = body;
    return reply;
}

LoopbackReply LoopbackReply::redirect(int status, const QUrl& location) {
    LoopbackReply reply;
    reply.status = status;
    reply.headers = {{"Location", location.toEncoded()}};
    return reply;
}

LoopbackReply LoopbackReply::silent() {
    LoopbackReply reply;
    reply.action = Action::silent;
    return reply;
}

LoopbackReply LoopbackReply::closeWithoutAnswer() {
    LoopbackReply reply;
    reply.action = Action::closeWithoutAnswer;
    return reply;
}

// With neither a length nor, when not chunked, any framing, the client can learn of the end only
// from the close.
LoopbackReply LoopbackReply::endlessBody(bool chunked) {
    LoopbackReply reply = text(200, QByteArray());
    reply.chunked = chunked;
    reply.declareLength = false;
    reply.endless = true;
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Senders look at this flag on every pass and poll for at most 100 ms, so the joins end soon
    // unless a sender is in a longer streamPause. Joining is required: destroying a std::thread
    // that is still joinable ends the process.
    m_stopping = true;
    for (std::thread& sender : m_senders)
        sender.join();
}

bool LoopbackHttpServer::listen() {
    // Port 0 lets the system pick a free one, so port() and url() are useful only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackHttpServer::port() const {
    return m_server.serverPort();
}

QUrl LoopbackHttpServer::url(const QString& path) const {
    return QUrl(u"http://127.0.0.1:"_qs + QString::number(port()) + path);
}

void LoopbackHttpServer::enqueue(LoopbackReply reply) {
    m_queue.push_back(std::move(reply));
}

void LoopbackHttpServer::setHandler(std::function<LoopbackReply(const LoopbackRequest&)> handler) {
    m_handler = std::move(handler);
}

void LoopbackHttpServer::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connections;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket) {
    // TCP keeps no message borders: one signal may bring half a request or several, so new bytes
    // are joined to the leftover and the loop takes out as many whole requests as there are.
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        LoopbackRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        // Stays 0 without a Content-Length header, so such a request is complete at its blank
        // line.
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                contentLength = value.toLongLong();
        }
        // For "POST /a HTTP/1.1" with the single header "Content-Length: 5", headerEnd is 35 and
        // the body starts at 39. With 42 bytes in the buffer only 3 of the 5 are there; the loop
        // stops, the buffer is stored whole and the head is parsed again on the next signal.
        const qsizetype bodyStart = headerEnd + 4;
        if (buffer.size() - bodyStart < contentLength)
            break; // the rest of the body is still on its way
        request.body = buffer.mid(bodyStart, contentLength);
        buffer.remove(0, bodyStart + contentLength);

        LoopbackReply reply;
        if (!m_queue.empty()) {
            reply = std::move(m_queue.front());
            m_queue.pop_front();
        } else if (m_handler) {
            reply = m_handler(request);
        } else {
            reply = LoopbackReply::text(404, "not scripted");
        }
        // Recorded before the signal, so a slot finds this request last in requests(); a handler,
        // which ran earlier, does not see it there yet.
        m_requests.push_back(std::move(request));
        Q_EMIT requestReceived();
        respond(socket, reply);
        // A plain answer has already begun to close the socket and ends here. One that stays
        // connected, as with keepOpen, goes on to the next request in the buffer.
        if (reply.action != LoopbackReply::Action::answer ||
            socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    socket->setProperty(bufferProperty, buffer);
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const LoopbackReply& reply) {
    switch (reply.action) {
    case LoopbackReply::Action::silent:
        // The server does not close a silent connection itself while it runs, so a disconnect is
        // counted as the client's doing.
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_silentClosedByClient; });
        return;
    case LoopbackReply::Action::closeWithoutAnswer:
        socket->disconnectFromHost();
        return;
    case LoopbackReply::Action::answer:
        break;
    }
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // Chunked wins over any length. Otherwise declaredLength replaces the real size: a 10-byte
    // body declared as 50 leaves the client waiting for 40 bytes when the connection closes.
    if (reply.chunked)
        out += "Transfer-Encoding: chunked\r\n";
    else if (reply.declareLength)
        out += "Content-Length: " + QByteArray::number(reply.declaredLength.value_or(reply.body.size())) +
               "\r\n";
    out += "Connection: close\r\n\r\n";
    // Chunk sizes are hexadecimal, so a 26-byte body is preceded by "1a". An empty body writes no
    // chunk, because a chunk of size 0 would mark the end.
    if (!reply.chunked)
        out += reply.body;
    else if (!reply.body.isEmpty())
        out += QByteArray::number(reply.body.size(), 16) + "\r\n" + reply.body + "\r\n";
    if (reply.endless)
        return stream(socket, out, reply.chunked, reply.streamPause);
    // Left out before a reset, so that the client sees a chunked body cut off, not a finished one.
    if (reply.chunked && !reply.resetAfterBody)
        out += "0\r\n\r\n";
    socket->write(out);
    if (reply.resetAfterBody)
        resetWhenWritten(socket);
    else if (!reply.keepOpen)
        socket->disconnectFromHost(); // waits until the bytes are written
}

void LoopbackHttpServer::stream(QTcpSocket* socket, QByteArray head, bool chunked,
                                std::chrono::milliseconds pause) {
    // The sender writes on its own copy of the descriptor; the socket only notices the client's close.
    const int descriptor = ::dup(int(socket->socketDescriptor()));
    if (descriptor < 0)
        return;
    // From here the thread owns the duplicate and closes it. It also shuts the connection down,
    // since closing one descriptor would not end it while the socket holds another.
    m_senders.emplace_back(&LoopbackHttpServer::sendEndlessly, this, descriptor, std::move(head), chunked,
                           pause);
}

void LoopbackHttpServer::sendEndlessly(int descriptor, QByteArray head, bool chunked,
                                       std::chrono::milliseconds pause) {
    constexpr qsizetype piece = 64 * 1024;
    const QByteArray filler(piece, 'x');
    // A chunk carries 65536 bytes of filler, so its size line reads "10000".
    const QByteArray unit = chunked ? QByteArray::number(piece, 16) + "\r\n" + filler + "\r\n" : filler;
    QByteArray pending = head;
    bool sendingHead = true;
    qsizetype offset = 0;
    bool closedByClient = false;
    while (!m_stopping) {
        if (offset == pending.size()) {
            // Counted once a piece has gone out in full, without the head or the chunk framing.
            // The total is shared by all senders, so the limit of 268435456 bytes, or 4096 pieces,
            // holds for the server and not for each stream.
            if (!sendingHead)
                m_streamed += piece;
            if (m_streamed >= streamLimit)
                break;
            pending = unit;
            sendingHead = false;
            offset = 0;
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
        pollfd writable{descriptor, POLLOUT, 0};
        // The timeout brings the loop back to m_stopping even when the client has stopped reading
        // and the socket stays full.
        const int ready = ::poll(&writable, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (writable.revents & (POLLERR | POLLHUP))) {
            closedByClient = true;
            break;
        }
        if (ready == 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that could end the process. A send may take only part of the data; offset marks where
        // the next one goes on.
        const ssize_t sent =
            ::send(descriptor, pending.constData() + offset, size_t(pending.size() - offset), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (sent < 0) {
            closedByClient = true;
            break;
        }
        offset += sent;
    }
    ::shutdown(descriptor, SHUT_RDWR);
    ::close(descriptor);
    // A stream cut short by the destructor counts in neither total.
    if (closedByClient)
        ++m_streamsClosedByClient;
    else if (!m_stopping)
        ++m_streamsAtLimit;
}

void LoopbackHttpServer::resetWhenWritten(QTcpSocket* socket) {
    socket->flush();
    // A reset throws away what the client has not read yet, so give it a moment to read the answer.
    QTimer::singleShot(100, socket, [socket] {
        // Lingering switched on with a time of 0 makes the close send a reset instead of the
        // normal ending. The socket is the timer's context, so nothing runs if it is deleted
        // first.
        const linger abortive{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        socket->abort();
    });
}

} // namespace somvale::test
