#include "controller/night_reach.h"

#include "text/l10n.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace somvale {

namespace {

// The notifications that belong to a night: its alarm, its failure alert and its warnings.
const std::array<QString, 4>& nightIdentifiers() {
    static const std::array<QString, 4> ids{NightReach::alarmId, NightReach::guardFailedId,
                                            NightReach::nothingDetectsId, NightReach::nothingWakesId};
    return ids;
}

} // namespace

NightReach::NightReach(Notifier& notifier, Effects effects)
    : m_notifier(notifier)
    , m_effects(std::move(effects)) {}

L10n NightReach::text() const {
    return L10n(m_effects.language());
}

void NightReach::beginNight() {
    // Whatever an earlier night or a failed start left is over now.
    endNight();
}

void NightReach::review(const Means& means) {
    const L10n words = text();
    const std::optional<Means> before = std::exchange(m_reviewed, means);
    // The start says what the siren has; after it, each change is recorded (a return too), before the
    // warnings it raises or clears.
    if (before && before->siren != means.siren) {
        switch (means.siren) {
        case Siren::heard:
            m_effects.record(words.logSirenHeardAgain(), false);
            break;
        case Siren::muted:
            m_effects.record(words.logSirenMuted(), false);
            break;
        case Siren::noOutput:
            m_effects.record(words.logSirenNoOutput(), false);
            break;
        }
    }
    bool reworded = false;
    reviewDetects(means, words, reworded);
    reviewWakes(means, words, reworded);
    reviewJudging(means, words);
    if (reworded)
        m_effects.noticeChanged();
}

void NightReach::reviewDetects(const Means& means, const L10n& words, bool& reworded) {
    if (means.cloudMissing && !means.microphoneListens) {
        if (!m_nothingDetects) {
            m_nothingDetects = means.cloudMissing;
            raise(nothingDetectsId, words.nothingDetectsTitle(), detectsText(words));
        } else if (*m_nothingDetects != *means.cloudMissing) {
            // Still nothing can notice, for other reasons: the notice and the notification follow them.
            m_nothingDetects = means.cloudMissing;
            repostDetects(words);
            reworded = true;
        }
    } else if (m_nothingDetects) {
        m_nothingDetects.reset();
        clear(nothingDetectsId, words.logDetectsAgain());
    }
}

void NightReach::reviewWakes(const Means& means, const L10n& words, bool& reworded) {
    // A muted output mutes a notification's sound as well, so notifications do not stand in for a
    // siren nobody hears; with no output at all, a notification may still reach the sleeper elsewhere.
    const bool nothing = means.siren == Siren::muted || (means.siren == Siren::noOutput && !means.notificationsReach);
    if (nothing) {
        const Wakes wakes{means.siren, means.notificationsReach};
        if (!m_nothingWakes) {
            m_nothingWakes = wakes;
            raise(nothingWakesId, words.nothingWakesTitle(), wakesText(words));
        } else if (*m_nothingWakes != wakes) {
            m_nothingWakes = wakes;
            repostWakes(words);
            reworded = true;
        }
    } else if (m_nothingWakes) {
        m_nothingWakes.reset();
        clear(nothingWakesId, words.logWakesAgain());
    }
}

void NightReach::reviewJudging(const Means& means, const L10n& words) {
    if (means.unjudged && !m_blind) {
        // Once until stills are judged again. The guard's own alert posts the notification; the
        // notice and the record say why in words.
        m_blind = means.unjudged;
        m_effects.record(blindText(words), true);
        m_effects.noticeChanged();
    } else if (!means.unjudged && m_blind) {
        m_blind.reset();
        m_alert.reset();
        clear(guardFailedId, words.logStillsJudgedAgain());
    }
}

void NightReach::reword() {
    const L10n words = text();
    repostDetects(words);
    repostWakes(words);
    repostAlert(words);
}

void NightReach::repostDetects(const L10n& words) {
    if (m_nothingDetects && m_shown.contains(nothingDetectsId))
        spawnPost(warning(nothingDetectsId, words.nothingDetectsTitle(), detectsText(words)));
}

void NightReach::repostWakes(const L10n& words) {
    if (m_nothingWakes && m_shown.contains(nothingWakesId))
        spawnPost(warning(nothingWakesId, words.nothingWakesTitle(), wakesText(words)));
}

void NightReach::repostAlert(const L10n& words) {
    if (m_alert && m_shown.contains(guardFailedId))
        spawnPost(alertNotification(words));
}

void NightReach::follow(const Means& means) {
    if (m_reviewed)
        review(means);
}

void NightReach::alarmRaised(bool unheard) {
    m_alarm = Alarm{++m_alarms, unheard, false};
    spawnAlarmPost();
}

void NightReach::alarmCleared() {
    m_alarm.reset();
    withdraw(alarmId);
}

QCoro::Task<> NightReach::postAlarm(LocalNotification notification, std::uint64_t number) {
    auto posting = post(std::move(notification));
    const bool accepted = co_await posting;
    // Said once per alarm: a server that is still missing at the next try is no news.
    if (accepted || m_quitting || !m_alarm || m_alarm->number != number || m_alarm->failureRecorded)
        co_return;
    m_alarm->failureRecorded = true;
    m_effects.record(text().logAlarmNotPosted(), false);
}

void NightReach::alertGuard(GuardAlert alert) {
    m_alert = std::move(alert);
    spawnPost(alertNotification(text()));
}

void NightReach::serverAppeared() {
    // A new server shows nothing of ours: the standing ones go to it as they are worded now.
    reword();
    if (m_alarm && !m_quitting)
        spawnAlarmPost();
}

void NightReach::spawnAlarmPost() {
    m_shown.insert(alarmId);
    m_effects.spawn("alarm notification", [this, notification = alarmNotification(text()), number = m_alarm->number] {
        return postAlarm(notification, number);
    });
}

void NightReach::endNight() {
    const bool stood = m_nothingDetects || m_nothingWakes || m_blind;
    m_reviewed.reset();
    m_nothingDetects.reset();
    m_nothingWakes.reset();
    m_blind.reset();
    m_alert.reset();
    m_alarm.reset();
    for (const QString& identifier : nightIdentifiers()) {
        if (m_shown.contains(identifier))
            withdraw(identifier);
    }
    if (stood)
        m_effects.noticeChanged();
}

QCoro::Task<bool> NightReach::post(LocalNotification notification) {
    if (m_quitting)
        co_return false;
    m_shown.insert(notification.identifier);
    Notifier& notifier = m_notifier;
    auto posting = notifier.post(std::move(notification));
    const bool accepted = co_await posting;
    co_return accepted;
}

void NightReach::withdraw(const QString& identifier) {
    m_shown.remove(identifier);
    Notifier* notifier = &m_notifier;
    m_effects.spawn("notification withdrawal", [notifier, identifier] { return notifier->withdraw(identifier); });
}

QCoro::Task<> NightReach::withdrawAllAtQuit() {
    m_quitting = true;
    // All asked for at once, so that one slow answer does not hold up the others.
    std::vector<QCoro::Task<>> withdrawals;
    for (const QString& identifier : nightIdentifiers()) {
        if (m_shown.remove(identifier))
            withdrawals.push_back(m_notifier.withdraw(identifier));
    }
    for (QCoro::Task<>& withdrawal : withdrawals)
        co_await withdrawal;
}

std::optional<QString> NightReach::notice(const L10n& words) const {
    QStringList parts;
    if (m_nothingDetects)
        parts.append(detectsText(words));
    if (m_nothingWakes)
        parts.append(wakesText(words));
    if (m_blind)
        parts.append(blindText(words));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('\n'));
}

QString NightReach::detectsText(const L10n& words) const {
    const auto reasons = m_nothingDetects ? words.cloudProblem(*m_nothingDetects) : std::nullopt;
    return words.nothingDetects(reasons.value_or(words.reasonNoKey()));
}

QString NightReach::wakesText(const L10n& words) const {
    if (!m_nothingWakes || m_nothingWakes->siren != Siren::muted)
        return words.logNobodyReached();
    return m_nothingWakes->notifications ? words.logNobodyHearsMuted() : words.logNobodyHears();
}

QString NightReach::blindText(const L10n& words) const {
    if (!m_blind)
        return QString();
    return words.stillsUnjudged(m_blind->stall ? words.unjudgedReasonStall() : words.unjudgedReason(m_blind->error));
}

// Loud, once until its cause goes: the notice, a critical notification that stays, one critical record.
void NightReach::raise(const QString& identifier, const QString& title, const QString& body) {
    m_effects.noticeChanged();
    m_effects.record(body, true);
    spawnPost(warning(identifier, title, body));
}

LocalNotification NightReach::alarmNotification(const L10n& words) const {
    const bool unheard = m_alarm && m_alarm->unheard;
    return warning(alarmId, words.notifyAlarmTitle(), unheard ? words.notifyAlarmBodyUnheard() : words.notifyAlarmBody());
}

LocalNotification NightReach::alertNotification(const L10n& words) const {
    const GuardAlert alert = m_alert.value_or(GuardAlert{});
    switch (alert.cause) {
    case GuardAlert::Cause::interrupted:
        return warning(guardFailedId, words.guardInterrupted(), words.failureMessage(alert.error));
    case GuardAlert::Cause::stalled:
        return warning(guardFailedId, words.guardFailedTitle(), words.guardStalled());
    case GuardAlert::Cause::failing:
        break;
    }
    // Failing without an error of its own: the cloud set aside after its failures.
    return warning(guardFailedId, words.guardFailedTitle(),
                   alert.error ? words.failureMessage(alert.error) : words.circuitLocal());
}

std::optional<std::int64_t> NightReach::lowVolumePercent(float volume) {
    // Below 30 %, as a whole percent with halves away from zero.
    if (volume >= 0.3f)
        return std::nullopt;
    return std::llround(static_cast<double>(volume) * 100.0);
}

LocalNotification NightReach::warning(const QString& identifier, const QString& title, const QString& body) {
    LocalNotification notification;
    notification.identifier = identifier;
    notification.title = title;
    notification.body = body;
    notification.urgency = NotificationUrgency::critical;
    return notification;
}

void NightReach::clear(const QString& identifier, const QString& line) {
    withdraw(identifier);
    m_effects.record(line, false);
    m_effects.noticeChanged();
}

void NightReach::spawnPost(LocalNotification notification) {
    // Shown from now on: a withdrawal asked for before the post runs still takes it away after it.
    m_shown.insert(notification.identifier);
    m_effects.spawn("night warning", [this, notification] { return postDropped(notification); });
}

QCoro::Task<> NightReach::postDropped(LocalNotification notification) {
    auto posting = post(std::move(notification));
    (void)co_await posting;
}

} // namespace somvale
