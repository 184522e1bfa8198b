#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

namespace somvale::test {

// systemd's side of a notify service: a datagram socket bound in a folder of the test's own. What a
// program sends to it with sd_notify arrives as one message each.
class NotifySocket {
public:
    NotifySocket();
    ~NotifySocket();
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    [[nodiscard]] bool isBound() const { return m_bound; }
    // The value of NOTIFY_SOCKET that names it.
    [[nodiscard]] QByteArray path() const { return m_path; }
    // Every message that arrived since the last call, without waiting.
    [[nodiscard]] QList<QByteArray> take();

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
    int m_socket = -1;
    bool m_bound = false;
};

} // namespace somvale::test
