/*
 * Answers the screen saver's D-Bus calls through handlers on a FakeDBusObject, which read and
 * change the cookie list and the lock flag under m_mutex. The test reads or sets the same state
 * through activeCookies() and setActive().
 */
#include "fake_screen_saver.h"

#include <QMutexLocker>

namespace somvale::test {

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.ScreenSaver");
const QString interfaceName = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

FakeScreenSaver::FakeScreenSaver(QDBusConnection connection)
    : m_connection(std::move(connection))
    , m_object(
          std::make_unique<FakeDBusObject>(m_connection, QStringLiteral("/org/freedesktop/ScreenSaver"))) {
    m_object->on(interfaceName, QStringLiteral("Inhibit"), [this](const QDBusMessage&) {
        QMutexLocker lock(&m_mutex);
        // Counting up before use makes the first cookie 1, so 0 is not a cookie a client gets.
        m_cookies.append(++m_lastCookie);
        return QList<QVariant>{m_lastCookie};
    });
    m_object->on(interfaceName, QStringLiteral("UnInhibit"), [this](const QDBusMessage& call) {
        QMutexLocker lock(&m_mutex);
        // An argument that is no number converts to 0, matches no cookie and gets the same error.
        if (call.arguments().isEmpty() || !m_cookies.removeOne(call.arguments().first().toUInt()))
            throw FakeDBusError{QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                QStringLiteral("unknown cookie")};
        return QList<QVariant>{};
    });
    m_object->on(interfaceName, QStringLiteral("GetActive"), [this](const QDBusMessage&) {
        QMutexLocker lock(&m_mutex);
        return QList<QVariant>{m_active};
    });
    // The name is claimed last, once the handlers are in place, and not at all if the object
    // failed to register.
    m_running = m_object->isRegistered() && m_connection.registerService(serviceName);
}

FakeScreenSaver::~FakeScreenSaver() {
    if (m_running)
        m_connection.unregisterService(serviceName);
}

QList<quint32> FakeScreenSaver::activeCookies() const {
    QMutexLocker lock(&m_mutex);
    return m_cookies;
}

void FakeScreenSaver::setActive(bool active) {
    {
        QMutexLocker lock(&m_mutex);
        m_active = active;
    }
    // Emitted after the flag is stored and the lock released, so a client that reacts with
    // GetActive reads the new value.
    m_object->emitSignal(interfaceName, QStringLiteral("ActiveChanged"), {active});
}

} // namespace somvale::test
