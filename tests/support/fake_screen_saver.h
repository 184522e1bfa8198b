#pragma once

#include "support/fake_dbus_object.h"

#include <QDBusConnection>

#include <memory>

namespace somvale::test {

// org.freedesktop.ScreenSaver on a (private) bus: Inhibit hands out cookies and UnInhibit takes them
// back (an unknown cookie is an error, as on a desktop); GetActive and ActiveChanged report the lock.
class FakeScreenSaver {
public:
    explicit FakeScreenSaver(QDBusConnection connection);
    ~FakeScreenSaver();

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] FakeDBusObject& object() { return *m_object; }
    // The cookies handed out and not yet taken back.
    [[nodiscard]] QList<quint32> activeCookies() const;
    // Locks or unlocks the screen: answers GetActive and emits ActiveChanged.
    void setActive(bool active);

private:
    QDBusConnection m_connection;
    std::unique_ptr<FakeDBusObject> m_object;
    bool m_running = false;
    mutable QMutex m_mutex;
    QList<quint32> m_cookies;
    quint32 m_lastCookie = 0;
    bool m_active = false;
};

} // namespace somvale::test
