#pragma once

#include "platform/desktop/app_lifecycle.h"
#include "platform/desktop/idle_inhibitor.h"
#include "platform/desktop/logind_inhibit_lock.h"

#include <QDBusConnection>
#include <QObject>

namespace somvale {

// Keeps the machine awake through a night, around the screen's own inhibitor (which it drives too, so
// the controller sees one IdleInhibitor). While the idle timer is disabled it holds two logind locks
// on the system bus:
// - "sleep:idle" in block mode: neither the idle time nor a suspend request sends the machine to sleep;
// - "sleep" in delay mode: a sleep that goes ahead anyway (a closed lid ignores block locks by default)
//   waits until the program has ended the night and said so. The lifecycle's background is that sleep;
//   its finishedBackgroundWork() lets the delay lock go (logind's own limit, InhibitDelayMaxSec, bounds
//   the wait). After waking a fresh delay lock is taken while a night still wants one.
// Without logind (no system bus, or nobody answering on it) the night runs all the same, after one
// warning. GUI thread only.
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
    void warnOnce(const QString& why);

    IdleInhibitor& m_screen;
    LogindInhibitLock m_block;
    LogindInhibitLock m_delay;
    bool m_wanted = false;
    // Between the lifecycle's background (logind's PrepareForSleep(true)) and waking.
    bool m_sleeping = false;
    bool m_warned = false;
};

} // namespace somvale
