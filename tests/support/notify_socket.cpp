/*
 * Binds a Unix datagram socket to a path in a folder of its own and hands the test the messages
 * that have arrived there.
 */
#include "support/notify_socket.h"

#include <QFile>

#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace somvale::test {

NotifySocket::NotifySocket()
    : m_path(QFile::encodeName(m_folder.filePath(QStringLiteral("notify"))))
    , m_socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // A path that just fills sun_path is refused too, which keeps room for the closing zero byte.
    if (m_socket < 0 || !m_folder.isValid() || size_t(m_path.size()) >= sizeof address.sun_path)
        return;
    std::copy(m_path.begin(), m_path.end(), address.sun_path);
    m_bound = ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

NotifySocket::~NotifySocket() {
    if (m_socket >= 0)
        ::close(m_socket);
}

QList<QByteArray> NotifySocket::take() {
    QList<QByteArray> messages;
    char buffer[4096];
    // The socket is non-blocking, so recv() fails once the queue is empty and ends the loop; an
    // empty datagram returns 0 and is kept as a message.
    for (ssize_t length; m_bound && (length = ::recv(m_socket, buffer, sizeof buffer, 0)) >= 0;)
        messages.append(QByteArray(buffer, length));
    return messages;
}

} // namespace somvale::test
