#include "controller/night_reach.h"

#include "text/l10n.h"

#include <QStringList>

#include <array>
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
    m_reviewed = true;
    bool reworded = false;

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

    if (means.siren != Siren::heard && !means.notificationsReach) {
        if (!m_nothingWakes) {
            m_nothingWakes = means.siren;
            raise(nothingWakesId, words.nothingWakesTitle(), wakesText(words));
        } else if (*m_nothingWakes != means.siren) {
            m_nothingWakes = means.siren;
            repostWakes(words);
            reworded = true;
        }
    } else if (m_nothingWakes) {
        m_nothingWakes.reset();
        clear(nothingWakesId, words.logWakesAgain());
    }

    if (reworded)
        m_effects.noticeChanged();
}

void NightReach::reword() {
    const L10n words = text();
    repostDetects(words);
    repostWakes(words);
}

void NightReach::repostDetects(const L10n& words) {
    if (m_nothingDetects && m_shown.contains(nothingDetectsId))
        spawnPost(warning(nothingDetectsId, words.nothingDetectsTitle(), detectsText(words)));
}

void NightReach::repostWakes(const L10n& words) {
    if (m_nothingWakes && m_shown.contains(nothingWakesId))
        spawnPost(warning(nothingWakesId, words.nothingWakesTitle(), wakesText(words)));
}

void NightReach::follow(const Means& means) {
    if (m_reviewed)
        review(means);
}

void NightReach::stillsUnjudged(std::exception_ptr error, bool stall) {
    if (m_blind)
        return;
    m_blind = Blind{std::move(error), stall};
    // The guard's own alert posts the notification; the notice and the record say why in words.
    m_effects.record(blindText(text()), true);
    m_effects.noticeChanged();
}

void NightReach::stillsJudged() {
    if (!m_blind)
        return;
    m_blind.reset();
    clear(guardFailedId, text().logStillsJudgedAgain());
}

void NightReach::endNight() {
    const bool stood = m_nothingDetects || m_nothingWakes || m_blind;
    m_reviewed = false;
    m_nothingDetects.reset();
    m_nothingWakes.reset();
    m_blind.reset();
    for (const QString& identifier : nightIdentifiers()) {
        if (m_shown.contains(identifier))
            withdraw(identifier);
    }
    if (stood)
        m_effects.noticeChanged();
}

QCoro::Task<> NightReach::post(LocalNotification notification) {
    if (m_quitting)
        co_return;
    m_shown.insert(notification.identifier);
    Notifier& notifier = m_notifier;
    auto posting = notifier.post(std::move(notification));
    co_await posting;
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
    return m_nothingWakes == Siren::muted ? words.logNobodyHears() : words.logNobodyReached();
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
    m_effects.spawn("night warning", [this, notification] { return post(notification); });
}

} // namespace somvale
