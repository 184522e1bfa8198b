#include "loopback_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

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

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

bool LoopbackHttpServer::listen() {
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
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        LoopbackRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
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
        m_requests.push_back(std::move(request));
        Q_EMIT requestReceived();
        respond(socket, reply);
        if (reply.action != LoopbackReply::Action::answer ||
            socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    socket->setProperty(bufferProperty, buffer);
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const LoopbackReply& reply) {
    switch (reply.action) {
    case LoopbackReply::Action::silent:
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
    if (reply.declareLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    if (!reply.keepOpen)
        socket->disconnectFromHost(); // waits until the bytes are written
}

} // namespace somvale::test
