#pragma once

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace somvale {

// One logind inhibitor lock (org.freedesktop.login1.Manager.Inhibit) on the given bus, normally the
// system bus. logind answers with a file descriptor: holding it open holds the lock, closing it lets
// the lock go. take() asks without waiting; an answer that arrives after release() is closed at once,
// and a lock still held goes with this object. A refused or unanswered request is reported through
// `onFailure` with the bus's reason, and the lock is then simply absent. GUI thread only.
class LogindInhibitLock final : public QObject {
    Q_OBJECT
public:
    struct Kind {
        QString what; // "sleep", "sleep:idle", ...
        QString why;  // shown by `systemd-inhibit --list` and the desktop's power dialogs
        QString mode; // "block" or "delay"
    };
    struct Failure {
        QString reason; // the bus's error name and message
        // Nobody answered for logind (no bus, no logind on it, no answer in time), as against logind
        // itself refusing this one lock (its policy, polkit).
        bool logindAbsent = false;
    };
    using FailureHandler = std::function<void(const Failure& failure)>;

    LogindInhibitLock(QDBusConnection bus, Kind kind, FailureHandler onFailure, QObject* parent = nullptr);
    ~LogindInhibitLock() override;

    // Asks for the lock unless it is held or already asked for.
    void take();
    // Lets the lock go now, or as soon as a request on its way is answered.
    void release();
    [[nodiscard]] bool isHeld() const { return m_fd >= 0; }

private:
    void takeReply(const QDBusMessage& reply);
    void closeDescriptor();

    QDBusConnection m_bus;
    Kind m_kind;
    FailureHandler m_onFailure;
    bool m_wanted = false;
    // The Inhibit call on its way, if any.
    QPointer<QDBusPendingCallWatcher> m_pending;
    // Our own duplicate of the descriptor logind handed out.
    int m_fd = -1;
};

} // namespace somvale
