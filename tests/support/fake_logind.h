#pragma once

#include "support/fake_dbus_object.h"

#include <QDBusConnection>
#include <QStringList>

#include <memory>
#include <utility>

namespace somvale::test {

// One inhibitor lock the manager handed out, as the test sees it.
struct FakeInhibitor {
    QString what;
    QString who;
    QString why;
    QString mode;
    // Some copy of the descriptor handed out is still open.
    bool held = false;
};

// org.freedesktop.login1 on a (private) bus, standing in for the system bus. The manager answers
// GetSession("auto") with one session and reports the machine going to sleep and waking (its
// PreparingForSleep property and PrepareForSleep signal). Its Inhibit hands out the write end of a
// pipe, so the test sees when every copy of it is closed, that is when the lock is let go. The session, also reachable as session/auto,
// has a LockedHint the test sets (a PropertiesChanged follows) and records its SetBrightness calls.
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
    // The machine goes to sleep (true) or has woken (false): PreparingForSleep answers the value and a
    // PrepareForSleep signal follows.
    void setPreparingForSleep(bool sleeping);
    // When set, SetBrightness answers with an access-denied error, as for a seat the user does not own.
    void refuseBrightness(bool refuse);
    // Every lock handed out, in order.
    [[nodiscard]] QList<FakeInhibitor> inhibitors() const;
    // The locks still held of one mode ("block" or "delay").
    [[nodiscard]] QList<FakeInhibitor> held(const QString& mode) const;
    // When set, Inhibit answers with an access-denied error, as a refusing policy does.
    void refuseInhibit(bool refuse);
    // Inhibit refuses every request of `mode` whose colon-separated `what` names this kind, as polkit
    // refuses a blocking "sleep" (alone or in "sleep:idle") to a process without a login session.
    void refuseInhibitOf(const QString& what, const QString& mode);

private:
    void answerAsSession(FakeDBusObject& object);

    QDBusConnection m_connection;
    std::unique_ptr<FakeDBusObject> m_manager;
    std::unique_ptr<FakeDBusObject> m_session;
    std::unique_ptr<FakeDBusObject> m_autoSession;
    bool m_running = false;
    mutable QMutex m_mutex;
    bool m_locked = false;
    bool m_preparingForSleep = false;
    bool m_refuseBrightness = false;
    bool m_refuseInhibit = false;
    // The refused kinds, as "what/mode".
    QStringList m_refusedKinds;
    // Each lock handed out, with the read end of its pipe.
    QList<std::pair<FakeInhibitor, int>> m_inhibitors;
};

} // namespace somvale::test
