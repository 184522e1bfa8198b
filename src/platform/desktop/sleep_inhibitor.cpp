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
    , m_block(systemBus, {QStringLiteral("sleep:idle"), reason, QStringLiteral("block")},
              [this](const QString& why) { warnOnce(why); })
    , m_delay(systemBus, {QStringLiteral("sleep"), reason, QStringLiteral("delay")},
              [this](const QString& why) { warnOnce(why); }) {
    connect(&lifecycle, &AppLifecycle::phaseChanged, this,
            [this](LifecyclePhase, LifecyclePhase newPhase) { lifecycleChanged(newPhase); });
    connect(&lifecycle, &AppLifecycle::backgroundWorkFinished, this, &SleepInhibitor::backgroundWorkFinished);
}

void SleepInhibitor::setIdleTimerDisabled(bool disabled) {
    m_screen.setIdleTimerDisabled(disabled);
    m_wanted = disabled;
    if (disabled) {
        m_block.take();
        // A sleep already under way has asked for its delays; the next one is taken on waking.
        if (!m_sleeping)
            m_delay.take();
    } else {
        m_block.release();
        // During a sleep the delay lock stays until the night's end has been recorded and told.
        if (!m_sleeping)
            m_delay.release();
    }
}

void SleepInhibitor::lifecycleChanged(LifecyclePhase newPhase) {
    if (newPhase == LifecyclePhase::background) {
        m_sleeping = true;
        return;
    }
    if (newPhase != LifecyclePhase::active)
        return;
    m_sleeping = false;
    if (m_wanted)
        m_delay.take();
    else
        m_delay.release();
}

void SleepInhibitor::backgroundWorkFinished() {
    if (m_sleeping)
        m_delay.release();
}

void SleepInhibitor::warnOnce(const QString& why) {
    if (m_warned)
        return;
    m_warned = true;
    qCWarning(logSleep).noquote() << QStringLiteral(
                                         "cannot keep the machine awake through a night (%1): a sleep "
                                         "will end the night; the night is guarded all the same")
                                         .arg(why);
}

} // namespace somvale
