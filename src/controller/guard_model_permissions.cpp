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
            setPermissionNote(l10n().cameraDenied());
        co_return allowed;
    }
    // Refused before: no prompt, only the note.
    setPermissionNote(l10n().cameraDenied());
    co_return false;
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
    m_notificationNote = notifyAllowed ? text.notifyGranted()
                                       : (sirenCanPlay ? text.notifyDenied() : text.notifyDeniedAlone());
    Q_EMIT notificationNoteChanged();
    record(notifyAllowed || sirenCanPlay ? text.logNotify(notifyAllowed) : text.notifyDeniedAlone());
    if (sirenCanPlay)
        return;
    // An output that is there but muted is said as muted.
    const bool muted = siren == NightReach::Siren::muted;
    setPermissionNote(muted ? text.sirenMuted() : text.sirenNoOutput());
    record(muted ? text.logSirenMuted() : text.logSirenNoOutput());
}

QString GuardModel::micDeniedNote() const {
    // The refusal's note says the camera still guards: true only while a still can be judged.
    return cloudConfigured() ? l10n().micDenied() : l10n().micDeniedNoCloud();
}

QString GuardModel::micRecord(bool allowed) const {
    // The refusal's record says "camera only" only while the camera can guard, as its note does.
    return allowed || cloudConfigured() ? l10n().logMic(allowed) : l10n().micDeniedNoCloud();
}

NightReach::Means GuardModel::reachMeans() const {
    NightReach::Means means;
    // The stills need a usable relay or key; the snore cue needs a microphone that listens.
    if (!cloudConfigured())
        means.cloudMissing = AppSecrets::findings(*m_deps.info);
    means.microphoneListens = snoreListens();
    means.siren = sirenHearing();
    means.notificationsReach = m_notificationsReach;
    return means;
}

void GuardModel::followReach() {
    if (m_phase != GuardPhase::guarding)
        return;
    m_reach->follow(reachMeans());
}

QCoro::Task<> GuardModel::requestMicrophoneAsync() {
    const Life alive = life();
    auto ask = m_deps.permissions->requestAccess(CaptureMedia::microphone);
    const bool allowed = co_await ask;
    if (alive.expired())
        co_return;
    assign(m_micNote, std::optional<QString>(allowed ? l10n().micGranted() : micDeniedNote()),
           &GuardSurface::micNoteChanged);
    record(micRecord(allowed));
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
    if (answer.error) {
        // The system could not ask: its message is the note.
        assign(m_notificationNote, answer.error, &GuardSurface::notificationNoteChanged);
        record(text.logNotifyFailed(*answer.error));
        co_return;
    }
    assign(m_notificationNote,
           std::optional<QString>(answer.allowed ? text.notifyGranted() : text.notifyDenied()),
           &GuardSurface::notificationNoteChanged);
    record(text.logNotify(answer.allowed));
    m_notificationsReach = answer.allowed;
    followReach();
}

} // namespace somvale
