// Alarms, alerts, notifications, the volume warning, the long-wear reminder and the stall watchdog.
#include "controller/guard_model.h"

#include "controller/night_audio_service.h"
#include "platform/desktop/notifier.h"
#include "platform/files/preferences.h"
#include "platform/audio/system_sounds.h"
#include "policies/alarm_decision.h"
#include "policies/settle_gate.h"
#include "policies/snore_fusion.h"

#include <algorithm>
#include <cmath>

namespace somvale {

namespace {
constexpr double ignoreAfterAcknowledge = 2.0;
} // namespace

bool GuardModel::maskAlarmArmed(SteadyMoment steadyAt) const {
    return m_phase == GuardPhase::guarding && m_guardStartedAt &&
           SettleGate::maskOffAlarmAllowed(steadyAt.secondsSince(*m_guardStartedAt),
                                           m_maskOnStreak >= SettleGate::sustainedMaskOnFrames);
}

void GuardModel::beginAlarm(const QString& summary) {
    // One alarm at a time, and only during a night.
    if (m_phase != GuardPhase::guarding || m_alarming)
        return;
    // Checked again at the instant of ringing: the settle minute never rings.
    const SteadyMoment instant = steadyNow();
    if (!maskAlarmArmed(instant))
        return;
    // Within two seconds of an acknowledgement an alarm is dropped, not deferred; at exactly the end of
    // the window it goes ahead.
    if (m_ignoreUntil && *m_ignoreUntil > instant)
        return;
    // Every preference write (a synced rewrite of the whole file) waits until the siren has been asked
    // for: the round's own, and this alarm's records'.
    auto writesAfterSiren = std::make_shared<PreferencesHold>(*m_deps.preferences);
    setAlarming(true);
    // A siren still being prepared checks this generation before it plays.
    const std::int64_t generation = ++m_alarmGeneration;
    const L10n text = l10n();
    record(text.logAlarm(summary));
    // A quiet device would let the siren go unheard.
    warnIfVolumeLow();
    // A muted output plays the siren unheard: said in the records and the notification, and loudly
    // when no notification can wake the sleeper either.
    const bool unheard = sirenHearing() == NightReach::Siren::muted;
    if (unheard) {
        QJsonObject extras;
        extras.insert(QStringLiteral("reason"), QStringLiteral("muted"));
        record(text.logAlarmUnheard(), QStringLiteral("lifecycle"), std::nullopt, extras);
    }
    followReach();
    m_reach->alarmRaised(unheard);
    spawn("siren", [this, generation, writesAfterSiren] {
        return playSirenWhenPrepared(generation, writesAfterSiren);
    });
}

QCoro::Task<> GuardModel::playSirenWhenPrepared(std::int64_t generation,
                                                std::shared_ptr<PreferencesHold> writesAfterSiren) {
    const Life alive = life();
    auto prepare = m_deps.nightAudio->prepareSessionForAlarm();
    co_await prepare;
    if (alive.expired())
        co_return;
    // An acknowledgement, stop or leave-foreground meanwhile means no siren.
    if (generation != m_alarmGeneration || !m_alarming)
        co_return;
    // Recorded once per alarm, whenever the siren first cannot play: at its start, or later when its
    // output goes away (it keeps trying meanwhile).
    m_deps.nightAudio->playAlarmOnMain([this, alive, generation](const QString& reason) {
        if (alive.expired() || generation != m_alarmGeneration || !m_alarming)
            return;
        QJsonObject extras;
        extras.insert(QStringLiteral("reason"), reason);
        record(l10n().logAlarmSilent(), QStringLiteral("lifecycle"), std::nullopt, extras);
    });
    // The siren is asked for: what was held back is written now (unless the round still holds it).
    writesAfterSiren.reset();
}

void GuardModel::acknowledgeAlarm() {
    if (!m_alarming)
        return;
    setAlarming(false);
    ++m_alarmGeneration;
    m_deps.nightAudio->stopAlarm();
    withdrawAlarmNotification();
    m_ignoreUntil = steadyNow().addingSeconds(ignoreAfterAcknowledge);
    // The camera path needs a fresh run of mask-off votes; snore confirmation is left as it is.
    m_debouncer.reset();
    record(l10n().logAlarmStopped());
}

void GuardModel::maybeAudioOnlyAlarm() {
    // One alarm at a time, and only during a night.
    if (m_phase != GuardPhase::guarding || m_alarming)
        return;
    // Snoring alone rings only once the settle minute is over.
    if (!maskAlarmArmed(steadyNow()))
        return;
    // The snore line is refreshed on every check.
    const L10n text = l10n();
    const SnoreSnapshot snapshot = m_deps.nightAudio->snapshot();
    const QString base = text.snoreLine(snapshot);
    setSnoreHint(base);
    // Snoring alone, with no camera vote, decides this check.
    const AlarmDecision decision = SnoreFusion::fuse(
        false, std::nullopt, snapshot.state == SnoreListenState::confirmed, snapshot.confirmedForMs);
    // Confirmed snoring that has not lasted long enough yet: the line says how long is left.
    if (const auto* pending = decision.as<AlarmDecision::PendingSnore>())
        setSnoreHint(text.snorePending(pending->elapsedSeconds, pending->needSeconds, base));
    // An alarm from snoring also clears the camera's run of mask-off votes.
    if (decision.shouldAlarm()) {
        m_debouncer.reset();
        QString fallback = displayReason();
        if (fallback.isEmpty())
            fallback = text.waitingFrame();
        beginAlarm(text.decisionLine(decision, fallback));
    }
}

void GuardModel::alertGuard(NightReach::GuardAlert alert) {
    m_deps.sounds->play(SystemSound::alertTone);
    // It stays until read: a guard that stopped judging must not be told for a few seconds only.
    m_reach->alertGuard(std::move(alert));
}

void GuardModel::warnIfVolumeLow() {
    const std::optional<std::int64_t> percent = NightReach::lowVolumePercent(m_deps.nightAudio->outputVolume());
    const std::optional<QString> warning = percent ? std::optional(l10n().volumeLow(*percent)) : std::nullopt;
    assign(m_volumeWarning, warning, &GuardSurface::volumeWarningChanged);
}

void GuardModel::deliverLongWearReminder(double worn) {
    // Reported in whole hours, never fewer than twelve.
    const std::int64_t hours = std::max<std::int64_t>(12, static_cast<std::int64_t>(worn / 3600.0));
    const L10n text = l10n();
    const QString reminder = text.longWearReminder(hours);
    setLongWearNote(reminder);
    // The event carries the wear time and the kind of alert.
    QJsonObject extras;
    extras.insert(QStringLiteral("wear_seconds"), static_cast<qint64>(std::llround(worn)));
    extras.insert(QStringLiteral("alert"), QStringLiteral("continuous_wear_12h"));
    record(reminder, QStringLiteral("wear"), rawValue(FrameVote::maskOn), extras);
    // Felt and heard, then posted as a notification.
    m_deps.sounds->play(SystemSound::vibrate);
    m_deps.sounds->play(SystemSound::alertTone);
    spawn("long-wear notification", [this, title = text.longWearTitle(), reminder] {
        return postNotification(QStringLiteral("long-wear"), title, reminder, false);
    });
}

QCoro::Task<> GuardModel::postNotification(QString identifier, QString title, QString body, bool critical) {
    LocalNotification notification;
    notification.identifier = std::move(identifier);
    notification.title = std::move(title);
    notification.body = std::move(body);
    notification.urgency = critical ? NotificationUrgency::critical : NotificationUrgency::normal;
    // A refused post is dropped: the siren does not depend on it.
    auto post = m_reach->post(std::move(notification));
    (void)co_await post;
}

// On this platform only the machine's sleep leaves the foreground, and the notification says so.
QCoro::Task<> GuardModel::postLeftNotification() {
    const L10n text = l10n();
    auto post = postNotification(QStringLiteral("left-foreground"), text.notifySleptTitle(),
                                 text.notifySleptBody(), false);
    co_await post;
}

void GuardModel::withdrawAlarmNotification() {
    m_reach->alarmCleared();
}

// ---- stall watchdog ----

void GuardModel::tickWatchdog() {
    if (m_phase != GuardPhase::guarding)
        return;
    const std::int64_t age = m_watchdog.judgmentAgeSeconds();
    const bool stale = m_watchdog.stale();
    const StallWatchdog::Step step = m_watchdog.tick(steadyNow(), m_intervalSeconds, m_guardHealth);
    if (step.vibrate)
        m_deps.sounds->play(SystemSound::vibrate);
    if (step.alert) {
        const L10n text = l10n();
        setRoundNote(text.guardStalled());
        record(text.guardStalled());
        alertGuard({NightReach::GuardAlert::Cause::stalled, nullptr});
        followReach();
    }
    publishWatchdog(age, stale);
}

void GuardModel::markJudgment(SteadyMoment steadyAt) {
    const std::int64_t age = m_watchdog.judgmentAgeSeconds();
    const bool stale = m_watchdog.stale();
    // A late judgment shows its age but leaves the stall and guard health as they are.
    m_watchdog.markJudgment(steadyAt, steadyNow(), m_intervalSeconds, m_guardHealth);
    publishWatchdog(age, stale);
    // A judgment that ends the trip ends the word of it.
    if (!m_guardHealth.tripped)
        followReach();
}

} // namespace somvale
