#pragma once

#include "platform/desktop/app_lifecycle.h"
#include "platform/desktop/idle_inhibitor.h"
#include "platform/desktop/logind_inhibit_lock.h"

#include <QDBusConnection>
#include <QObject>

namespace somvale {

// Keeps the machine awake through a night, around the screen's own inhibitor (which it drives too, so
// the controller sees one IdleInhibitor). While the idle timer is disabled it holds three logind locks
// on the system bus:
// - "idle" in block mode: the idle time does not send the machine to sleep;
// - "sleep" in block mode: neither does a suspend request (a key, a menu, another program);
// - "sleep" in delay mode: a sleep that goes ahead anyway (a closed lid ignores block locks by default)
//   waits until the program has ended the night and said so. The lifecycle's background is that sleep;
//   its finishedBackgroundWork() lets the delay lock go (logind's own limit, InhibitDelayMaxSec, bounds
//   the wait). After waking a fresh delay lock is taken while a night still wants one.
// Each is asked for on its own: polkit refuses a blocking "sleep" to a process without a login session
// (a lingering user unit) by default, and that refusal must not cost the other two. Each refused lock
// is said once, with logind's reason and what is then not held off. Without logind (no system bus, or
// nobody answering on it) the night runs all the same, after one warning. GUI thread only.
class SleepInhibitor final : public QObject, public IdleInhibitor {
    Q_OBJECT
public:
    static inline const QString reason = QStringLiteral("Guarding a night: watching the sleeper's mask");

    SleepInhibitor(QDBusConnection systemBus, AppLifecycle& lifecycle, IdleInhibitor& screen,
                   QObject* parent = nullptr);

    void setIdleTimerDisabled(bool disabled) override;
    bool isIdleTimerDisabled() const override { return m_wanted; }

private:
    void lifecycleChanged(LifecyclePhase newPhase);
    void backgroundWorkFinished();
    enum class Lock { idleBlock, sleepBlock, sleepDelay };
    void lockFailed(Lock lock, const LogindInhibitLock::Failure& failure);

    IdleInhibitor& m_screen;
    LogindInhibitLock m_idleBlock;
    LogindInhibitLock m_sleepBlock;
    LogindInhibitLock m_delay;
    bool m_wanted = false;
    // Between the lifecycle's background (logind's PrepareForSleep(true)) and waking.
    bool m_sleeping = false;
    // What has been said: logind's absence, or the refusal of each lock (by Lock's value).
    bool m_warnedAbsent = false;
    bool m_warnedRefused[3] = {};
};

} // namespace somvale
