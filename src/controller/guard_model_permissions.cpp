// Camera, microphone and notification permission, and the system settings page.
#include "controller/guard_model.h"

#include "cloud/app_secrets.h"
#include "controller/guard_recorder.h"
#include "controller/night_audio_service.h"
#include "platform/desktop/notifier.h"
#include "platform/desktop/permissions.h"

namespace somvale {

QCoro::Task<bool> GuardModel::ensureCamera() {
    const Life alive = life();
    const PermissionStatus status = m_deps.permissions->status(CaptureMedia::camera);
    if (status == PermissionStatus::authorized)
        co_return true;
    // Undecided: ask, and show a refusal.
    if (status == PermissionStatus::notDetermined) {
        auto ask = m_deps.permissions->requestAccess(CaptureMedia::camera);
        const bool allowed = co_await ask;
        if (alive.expired())
            co_return false;
        if (!allowed)
            setPermissionNote(cameraRefusal());
        co_return allowed;
    }
    // Refused before: no prompt, only the note.
    setPermissionNote(cameraRefusal());
    co_return false;
}

GuardModel::ShownNote GuardModel::cameraRefusal() const {
    // A machine without a video device is told so, not that its access is off.
    const bool none = m_deps.permissions->status(CaptureMedia::camera) == PermissionStatus::restricted;
    return {none ? ShownNote::Kind::noCamera : ShownNote::Kind::noCameraRights, {}, {}};
}

QString GuardModel::cameraRefusalRecord() const {
    return cameraRefusal().kind == ShownNote::Kind::noCamera ? l10n().logCameraNotFound()
                                                             : l10n().logCameraNoRights();
}

QString GuardModel::wordNote(const ShownNote& note, const L10n& text) const {
    switch (note.kind) {
    case ShownNote::Kind::noCamera:
        return text.cameraNotFound();
    case ShownNote::Kind::noCameraRights:
        return text.cameraNoRights();
    case ShownNote::Kind::sirenNoOutput:
        return text.sirenNoOutput();
    case ShownNote::Kind::sirenMuted:
        return text.sirenMuted();
    case ShownNote::Kind::sampleWhileGuarding:
        return text.sampleWhileGuarding();
    case ShownNote::Kind::result:
        return text.storedResult(note.result);
    case ShownNote::Kind::failure:
        break;
    }
    return text.failureMessage(note.failure);
}

std::optional<QString> GuardModel::permissionNote() const {
    return m_permissionNote ? std::optional(wordNote(*m_permissionNote, l10n())) : std::nullopt;
}

std::optional<QString> GuardModel::sampleNote() const {
    return m_sampleNote ? std::optional(wordNote(*m_sampleNote, l10n())) : std::nullopt;
}

std::optional<QString> GuardModel::micNote() const {
    if (!m_micNote)
        return std::nullopt;
    return micNoteText(*m_micNote, l10n());
}

std::optional<QString> GuardModel::notificationNote() const {
    if (!m_notificationNote)
        return std::nullopt;
    const L10n text = l10n();
    switch (m_notificationNote->kind) {
    case NotificationNote::Kind::allowed:
        return text.notifyGranted();
    case NotificationNote::Kind::refused:
        return text.notifyDenied();
    case NotificationNote::Kind::refusedSirenSilent:
        return text.notifyDeniedAlone();
    case NotificationNote::Kind::requestFailed:
        break;
    }
    // The system could not ask: its own message is the note.
    return m_notificationNote->failure;
}

SoundOutputState GuardModel::soundOutput() const {
    return m_deps.nightAudio->soundOutput();
}

NightReach::Siren GuardModel::sirenHearing() const {
    // Not known yet counts as playable: the first answer may simply not have come. An output asleep
    // counts too: idle outputs sleep, and the siren wakes it. A muted one, or one at zero volume, plays
    // the siren unheard.
    switch (soundOutput()) {
    case SoundOutputState::none:
    case SoundOutputState::notAnswering:
        return NightReach::Siren::noOutput;
    case SoundOutputState::muted:
        return NightReach::Siren::muted;
    case SoundOutputState::unknown:
    case SoundOutputState::ready:
    case SoundOutputState::suspended:
        break;
    }
    return m_deps.nightAudio->outputVolume() <= 0.0f ? NightReach::Siren::muted : NightReach::Siren::heard;
}

void GuardModel::noteWhatCanWake(bool notifyAllowed) {
    const L10n text = l10n();
    const NightReach::Siren siren = sirenHearing();
    const bool sirenCanPlay = siren == NightReach::Siren::heard;
    m_notificationsReach = notifyAllowed;
    using Kind = NotificationNote::Kind;
    m_notificationNote = NotificationNote{
        notifyAllowed ? Kind::allowed : (sirenCanPlay ? Kind::refused : Kind::refusedSirenSilent), {}};
    Q_EMIT notificationNoteChanged();
    record(notifyAllowed || sirenCanPlay ? text.logNotify(notifyAllowed) : text.notifyDeniedAlone());
    if (sirenCanPlay)
        return;
    // An output that is there but muted is said as muted.
    const bool muted = siren == NightReach::Siren::muted;
    setPermissionNote(ShownNote{muted ? ShownNote::Kind::sirenMuted : ShownNote::Kind::sirenNoOutput, {}, {}});
    record(muted ? text.logSirenMuted() : text.logSirenNoOutput());
}

GuardModel::MicNote GuardModel::micNoteFor(bool allowed) const {
    if (allowed)
        return MicNote::allowed;
    switch (m_deps.permissions->status(CaptureMedia::microphone)) {
    case PermissionStatus::restricted:
        return MicNote::none;
    case PermissionStatus::notDetermined:
        // A sound server that has not yet said whether it has a microphone has refused nothing.
        return MicNote::notKnownYet;
    case PermissionStatus::denied:
    case PermissionStatus::authorized:
        break;
    }
    return MicNote::refused;
}

QString GuardModel::micNoteText(MicNote note, const L10n& text) const {
    // A note without the microphone says the camera still guards only while a still can be judged.
    switch (note) {
    case MicNote::allowed:
        return text.micGranted();
    case MicNote::none:
        return cloudConfigured() ? text.micNone() : text.micNoneNoCloud();
    case MicNote::notKnownYet:
        return text.micNotKnownYet();
    case MicNote::refused:
        break;
    }
    return cloudConfigured() ? text.micDenied() : text.micDeniedNoCloud();
}

QString GuardModel::micRecord(MicNote note) const {
    // A record says "camera only" only while the camera can guard, as its note does.
    const L10n text = l10n();
    switch (note) {
    case MicNote::allowed:
        return text.logMic(true);
    case MicNote::notKnownYet:
        return text.logMicNotKnownYet();
    case MicNote::none:
        return cloudConfigured() ? text.logMicNone() : text.micNoneNoCloud();
    case MicNote::refused:
        break;
    }
    return cloudConfigured() ? text.logMic(false) : text.micDeniedNoCloud();
}

NightReach::Means GuardModel::reachMeans() const {
    NightReach::Means means;
    // The stills need a usable relay or key; the snore cue needs a microphone that listens.
    if (!cloudConfigured())
        means.cloudMissing = AppSecrets::findings(*m_deps.info);
    // A siren that sounds holds the microphone: it counts as it was until the siren is quiet.
    const auto& before = m_reach->reviewed();
    means.microphoneListens = m_alarming && before ? before->microphoneListens : snoreListens();
    if (m_guardHealth.tripped) {
        const bool stall = m_guardHealth.reason == GuardFailureReason::stall;
        means.unjudged = NightReach::Unjudged{stall ? nullptr : m_lastRoundFailure, stall};
    }
    means.siren = sirenHearing();
    means.volume = m_deps.nightAudio->outputVolume();
    means.notificationsReach = m_notificationsReach;
    return means;
}

void GuardModel::followReach() {
    if (m_phase != GuardPhase::guarding)
        return;
    m_reach->follow(reachMeans());
    showReviewedSound();
}

void GuardModel::showReviewedSound() {
    const auto& means = m_reach->reviewed();
    if (!means)
        return;
    // The siren's note stands while the siren would go unheard and goes when it is heard again; a
    // camera note in its place is left as it is.
    using Kind = ShownNote::Kind;
    const bool sirenNoteShown =
        m_permissionNote && (m_permissionNote->kind == Kind::sirenMuted || m_permissionNote->kind == Kind::sirenNoOutput);
    if (means->siren != NightReach::Siren::heard) {
        if (!m_permissionNote || sirenNoteShown)
            setPermissionNote(
                ShownNote{means->siren == NightReach::Siren::muted ? Kind::sirenMuted : Kind::sirenNoOutput, {}, {}});
    } else if (sirenNoteShown) {
        setPermissionNote(std::nullopt);
    }
    warnIfVolumeLow();
}

void GuardModel::noteNotificationServer() {
    m_reach->serverAppeared();
    if (m_phase == GuardPhase::guarding)
        spawn("notification server", [this, token = m_transition] { return recheckNotifications(token); });
}

QCoro::Task<> GuardModel::recheckNotifications(Token token) {
    const Life alive = life();
    auto status = m_deps.notifier->authorizationStatus();
    const NotificationAuthorization authorization = co_await status;
    if (alive.expired() || token != m_transition || m_phase != GuardPhase::guarding)
        co_return;
    const bool allowed = authorization == NotificationAuthorization::authorized ||
                        authorization == NotificationAuthorization::provisional;
    if (allowed == m_notificationsReach)
        co_return;
    m_notificationsReach = allowed;
    if (allowed)
        assign(m_notificationNote, std::optional(NotificationNote{NotificationNote::Kind::allowed, {}}),
               &GuardSurface::notificationNoteChanged);
    followReach();
}

QCoro::Task<> GuardModel::requestMicrophoneAsync() {
    const Life alive = life();
    auto ask = m_deps.permissions->requestAccess(CaptureMedia::microphone);
    const bool allowed = co_await ask;
    if (alive.expired())
        co_return;
    const MicNote note = micNoteFor(allowed);
    assign(m_micNote, std::optional(note), &GuardSurface::micNoteChanged);
    record(micRecord(note));
    // During a night, snore listening starts at once.
    if (allowed && m_phase == GuardPhase::guarding) {
        m_listenWhenMicAppears = false;
        auto listen = m_deps.nightAudio->startSnore();
        co_await listen;
        if (alive.expired())
            co_return;
    }
    // The snore line follows the new state.
    setSnoreHint(l10n().snoreLine(m_deps.nightAudio->snapshot()));
    followReach();
}

QCoro::Task<> GuardModel::requestNotificationsAsync() {
    const Life alive = life();
    auto ask = m_deps.notifier->requestAuthorization();
    const NotificationPermissionAnswer answer = co_await ask;
    if (alive.expired())
        co_return;
    const L10n text = l10n();
    using Kind = NotificationNote::Kind;
    if (answer.error) {
        assign(m_notificationNote, std::optional(NotificationNote{Kind::requestFailed, *answer.error}),
               &GuardSurface::notificationNoteChanged);
        record(text.logNotifyFailed(*answer.error));
        co_return;
    }
    assign(m_notificationNote,
           std::optional(NotificationNote{answer.allowed ? Kind::allowed : Kind::refused, {}}),
           &GuardSurface::notificationNoteChanged);
    record(text.logNotify(answer.allowed));
    m_notificationsReach = answer.allowed;
    followReach();
}

} // namespace somvale
