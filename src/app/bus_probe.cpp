#include "bus_probe.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace somvale::BusProbe {

namespace {

// Where a connection to the bus goes, as libdbus reads it: the variable, or its default.
QByteArray addressOf(const char* variable, const QByteArray& fallback) {
    const QByteArray set = qgetenv(variable);
    return set.isEmpty() ? fallback : set;
}

QByteArray sessionDefault() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QByteArray() : "unix:path=" + runtime + "/bus";
}

// The local socket that the first entry of a bus address names: a path, or an abstract name marked by
// a leading NUL. None for other transports (tcp, autolaunch, …).
std::optional<QByteArray> socketOf(const QByteArray& address) {
    const QByteArray first = address.split(';').constFirst();
    if (!first.startsWith("unix:"))
        return std::nullopt;
    for (const QByteArray& pair : first.mid(5).split(',')) {
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
        if (pair.startsWith("path="))
            return value;
        if (pair.startsWith("abstract="))
            return '\0' + value;
    }
    return std::nullopt;
}

bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    pollfd ready = {fd, events, 0};
    for (;;) {
        const int got = ::poll(&ready, 1, int(deadline.remainingTime()));
        if (got > 0)
            return true;
        if (got == 0 || errno != EINTR)
            return false;
    }
}

enum class Answer { answered, silent, unreachable };

// Connects to the socket and opens the conversation as every client does (a NUL byte and the
// EXTERNAL authentication). A live daemon answers at once; one that takes the connection and says
// nothing until `timeoutMs` is silent. Nothing more is sent, and the connection is closed again.
Answer probe(const QByteArray& socketName, int timeoutMs) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socketName.size() >= qsizetype(sizeof address.sun_path))
        return Answer::unreachable;
    std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(socketName.size()) +
                                  (socketName.startsWith('\0') ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Answer::unreachable;
    const QDeadlineTimer deadline(timeoutMs);
    Answer answer = Answer::unreachable;
    int error = 0;
    socklen_t errorLength = sizeof error;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
        ((errno == EAGAIN || errno == EINPROGRESS) && waitFor(fd, POLLOUT, deadline) &&
         ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 && error == 0)) {
        const QByteArray hello =
            QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::getuid()).toHex() + "\r\n";
        char reply[64];
        if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != ssize_t(hello.size()))
            answer = Answer::unreachable;
        else if (!waitFor(fd, POLLIN, deadline))
            answer = Answer::silent;
        else
            answer = ::recv(fd, reply, sizeof reply, 0) > 0 ? Answer::answered : Answer::unreachable;
    } else if (errno == EAGAIN || errno == EINPROGRESS) {
        answer = Answer::silent; // not even the connection was taken in time
    }
    ::close(fd);
    return answer;
}

// An address that every client fails on at once, and that says why.
constexpr char setAsideAddress[] = "unix:path=/dev/null/bus-did-not-answer";

} // namespace

QStringList setAsideSilentBuses(int timeoutMs) {
    struct Bus {
        const char* name;
        const char* variable;
        QByteArray fallback;
    };
    const Bus buses[] = {
        {"session", "DBUS_SESSION_BUS_ADDRESS", sessionDefault()},
        {"system", "DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/var/run/dbus/system_bus_socket"},
    };
    QStringList lines;
    for (const Bus& bus : buses) {
        const QByteArray address = addressOf(bus.variable, bus.fallback);
        const std::optional<QByteArray> socketName = socketOf(address);
        if (!socketName || probe(*socketName, timeoutMs) != Answer::silent)
            continue;
        ::setenv(bus.variable, setAsideAddress, 1);
        lines << QStringLiteral("Somvale: the %1 bus (%2) took the connection but did not answer within %3 s: "
                                "the program goes on without it.")
                     .arg(QLatin1StringView(bus.name), QString::fromLocal8Bit(address))
                     .arg(timeoutMs / 1000);
    }
    return lines;
}

} // namespace somvale::BusProbe
