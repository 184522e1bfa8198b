#pragma once

#include "support/fake_dbus_object.h"

#include <QDBusConnection>

#include <memory>

namespace somvale::test {

// org.freedesktop.login1 on a (private) bus, standing in for the system bus: the manager answers
// GetSession("auto") with one session, also reachable as session/auto, whose LockedHint the test sets (a
// PropertiesChanged follows) and whose SetBrightness calls are recorded.
class FakeLogind {
public:
    static inline const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");

    explicit FakeLogind(QDBusConnection connection);
    ~FakeLogind();

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] FakeDBusObject& manager() { return *m_manager; }
    [[nodiscard]] FakeDBusObject& session() { return *m_session; }
    // The same session under the alias "session/auto", where callers that do not look up their
    // session's path send their calls.
    [[nodiscard]] FakeDBusObject& autoSession() { return *m_autoSession; }
    void setLockedHint(bool locked);
    // When set, SetBrightness answers with an access-denied error, as for a seat the user does not own.
    void refuseBrightness(bool refuse);

private:
    void answerAsSession(FakeDBusObject& object);

    QDBusConnection m_connection;
    std::unique_ptr<FakeDBusObject> m_manager;
    std::unique_ptr<FakeDBusObject> m_session;
    std::unique_ptr<FakeDBusObject> m_autoSession;
    bool m_running = false;
    mutable QMutex m_mutex;
    bool m_locked = false;
    bool m_refuseBrightness = false;
};

} // namespace somvale::test
