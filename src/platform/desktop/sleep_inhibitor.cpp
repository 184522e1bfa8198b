/*
 * Passes one on/off wish to the screen's inhibitor and to three logind locks, and fits the delay
 * lock to the sleep phases. m_wanted holds the wish and m_sleeping whether a sleep is under way;
 * together they decide when the delay lock is taken or released. The two block locks follow the
 * wish alone. Lock failures arrive through callbacks and end as log warnings, without changing the
 * wish.
 */
#include "platform/desktop/sleep_inhibitor.h"

#include <QLoggingCategory>

namespace somvale {

namespace {

Q_LOGGING_CATEGORY(logSleep, "somvale.sleep")

} // namespace

SleepInhibitor::SleepInhibitor(QDBusConnection systemBus, AppLifecycle& lifecycle, IdleInhibitor& screen,
                               QObject* parent)
    : QObject(parent)
    , m_screen(screen)
    , m_idleBlock(systemBus, {QStringLiteral("idle"), reason, QStringLiteral("block")},
                  [this](const LogindInhibitLock::Failure& failure) { lockFailed(Lock::idleBlock, failure); })
    , m_sleepBlock(systemBus, {QStringLiteral("sleep"), reason, QStringLiteral("block")},
                   [this](const LogindInhibitLock::Failure& failure) { lockFailed(Lock::sleepBlock, failure); })
    , m_delay(systemBus, {QStringLiteral("sleep"), reason, QStringLiteral("delay")},
              [this](const LogindInhibitLock::Failure& failure) { lockFailed(Lock::sleepDelay, failure); }) {
    // Only the phase being entered matters, so the previous one is ignored.
    connect(&lifecycle, &AppLifecycle::phaseChanged, this,
            [this](LifecyclePhase, LifecyclePhase newPhase) { lifecycleChanged(newPhase); });
    connect(&lifecycle, &AppLifecycle::backgroundWorkFinished, this, &SleepInhibitor::backgroundWorkFinished);
}

void SleepInhibitor::setIdleTimerDisabled(bool disabled) {
    m_screen.setIdleTimerDisabled(disabled);
    m_wanted = disabled;
    if (disabled) {
        // On a bus that never connected, take() reports its failure before it returns, so
        // lockFailed() can run inside this call.
        m_idleBlock.take();
        m_sleepBlock.take();
        // A sleep already under way has asked for its delays; the next one is taken on waking.
        if (!m_sleeping)
            m_delay.take();
    } else {
        m_idleBlock.release();
        m_sleepBlock.release();
        // During a sleep the delay lock stays until the night's end has been recorded and told.
        if (!m_sleeping)
            m_delay.release();
    }
}

void SleepInhibitor::lifecycleChanged(LifecyclePhase newPhase) {
    if (newPhase == LifecyclePhase::background) {
        // The delay lock is left held here; backgroundWorkFinished() lets it go, and the sleep can
        // then proceed.
        m_sleeping = true;
        return;
    }
    // Phases other than background and active leave m_sleeping as it is, so a sleep counts as over
    // only at active.
    if (newPhase != LifecyclePhase::active)
        return;
    m_sleeping = false;
    // Catches up with a wish changed during the sleep, when setIdleTimerDisabled() left the delay
    // lock alone. If the lock is still held, take() changes nothing.
    if (m_wanted)
        m_delay.take();
    else
        m_delay.release();
}

void SleepInhibitor::backgroundWorkFinished() {
    // Work that finishes outside a sleep must not cost a running night its delay lock.
    if (m_sleeping)
        m_delay.release();
}

void SleepInhibitor::lockFailed(Lock lock, const LogindInhibitLock::Failure& failure) {
    if (failure.logindAbsent) {
        // One flag serves all three locks: without logind each of them fails, yet a single warning
        // is logged.
        if (m_warnedAbsent)
            return;
        m_warnedAbsent = true;
        qCWarning(logSleep).noquote() << QStringLiteral(
                                             "cannot keep the machine awake through a night (%1): a sleep "
                                             "will end the night; the night is guarded all the same")
                                             .arg(failure.reason);
        return;
    }
    // Indexed by Lock's value, 0 to 2, so the array in the class must grow with the enum. A
    // reference, so that setting it below marks this lock as reported even if a later take() is
    // refused again.
    bool& warned = m_warnedRefused[static_cast<int>(lock)];
    if (warned)
        return;
    warned = true;
    QString line;
    switch (lock) {
    case Lock::idleBlock:
        line = QStringLiteral("logind refused to hold off the idle sleep through a night (%1): a machine left "
                              "idle may go to sleep by itself, which ends the night");
        break;
    case Lock::sleepBlock:
        line = QStringLiteral("logind refused to block a suspend through a night (%1): a suspend asked for by a "
                              "key, a menu or another program goes ahead and ends the night. Without a login "
                              "session (a lingering user unit) this needs polkit's "
                              "org.freedesktop.login1.inhibit-block-sleep for this user: see the README");
        break;
    case Lock::sleepDelay:
        line = QStringLiteral("logind refused to delay a sleep (%1): a sleep during a night ends it without "
                              "waiting until its end is recorded");
        break;
    }
    // Each text above carries one %1, filled here with the bus's reason; noquote() prints the line
    // without quotation marks or escapes.
    qCWarning(logSleep).noquote() << line.arg(failure.reason);
}

} // namespace somvale
