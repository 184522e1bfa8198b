// Night start, stop, leaving the foreground, the loop launch and the settle clock.
#include "controller/guard_model.h"

#include "controller/camera_service.h"
#include "controller/night_audio_service.h"
#include "controller/torch_tester.h"
#include "platform/desktop/app_lifecycle.h"
#include "platform/desktop/idle_inhibitor.h"
#include "platform/desktop/notifier.h"
#include "platform/desktop/permissions.h"
#include "platform/files/preferences.h"
#include "policies/cloud_upload_policy.h"
#include "policies/settle_gate.h"
#include "policies/snore_snapshot.h"

#include <QMetaObject>

namespace somvale {

namespace {
constexpr Scheduler::Duration interactivePoll{200};
constexpr Scheduler::Duration settleTick{500};
// Ticks the watchdog and the snore-only check while a long round keeps the loop suspended.
constexpr Scheduler::Duration guardTick{1000};
} // namespace

// ---- busy ----
// Each start, stop and sample holds busy by its own ticket and lets go of only that ticket, so an
// overtaken operation can neither leave busy stuck nor clear it under a newer one that still runs.

std::uint64_t GuardModel::takeBusy() {
    const bool was = busy();
    const std::uint64_t holder = ++m_nextBusyHolder;
    m_busyHolders.insert(holder);
    if (!was)
        Q_EMIT busyChanged();
    return holder;
}

void GuardModel::releaseBusy(std::uint64_t holder) {
    if (m_busyHolders.erase(holder) == 1 && m_busyHolders.empty())
        Q_EMIT busyChanged();
}

// ---- start ----

QCoro::Task<> GuardModel::startAsync() {
    // A start while one runs or a night guards does nothing.
    if (busy() || m_phase == GuardPhase::guarding)
        co_return;
    const Life alive = life();
    const std::uint64_t holder = takeBusy();
    // A stop or leave-foreground during the start overtakes it by this token.
    const Token token = ++m_transition;
    // An alarm left from an earlier night goes quiet.
    setAlarming(false);
    ++m_alarmGeneration;
    m_deps.nightAudio->stopAlarm();
    // A night starts with clean notes, failure count, watchdog, votes and score.
    setRoundNote(std::nullopt);
    setPermissionNote(std::nullopt);
    m_reach->beginNight();
    m_notificationsReach = false;
    m_consecutiveFailures = 0;
    m_lastRoundFailure = nullptr;
    m_listenWhenMicAppears = false;
    m_guardHealth = GuardHealthState();
    {
        const auto age = m_watchdog.judgmentAgeSeconds();
        const bool stale = m_watchdog.stale();
        m_watchdog.reset();
        publishWatchdog(age, stale);
    }
    m_debouncer.reset();
    m_ignoreUntil.reset();
    setHealth(std::nullopt);
    // The settle minute counts from the start.
    m_guardStartedAt = steadyNow();
    m_maskOnStreak = 0;
    resetContinuousWear();
    m_alarmArmed = false;
    setSettling(true);
    setSettleSecondsLeft(SettleGate::secondsRemaining(0.0));
    startSettleClock();
    // Snore listening, the tester's torch and the camera go down before the night takes them up.
    {
        auto quiet = m_deps.nightAudio->stopSnore();
        co_await quiet;
    }
    if (alive.expired())
        co_return;
    {
        auto off = m_deps.rearTorch->shutdown();
        co_await off;
    }
    if (alive.expired())
        co_return;
    setTorchHardwareOn(false);
    {
        auto stopped = m_deps.camera->stop();
        co_await stopped;
    }
    if (alive.expired())
        co_return;
    setCameraLive(false);
    setAimPreviewOn(false);
    auto permission = ensureCamera();
    const bool allowed = co_await permission;
    if (alive.expired())
        co_return;
    // Overtaken during the permission prompt: the stop or leave-foreground owns what follows.
    if (token != m_transition) {
        releaseBusy(holder);
        co_return;
    }
    // Refused: back to idle, with the reason recorded.
    if (!allowed) {
        endSettle();
        setPhase(GuardPhase::idle);
        record(cameraRefusalRecord(), QStringLiteral("guard"));
        releaseBusy(holder);
        co_return;
    }
    // A wait for an interactive app that ends the start while its token is still current also ends the
    // settle clock: no night follows, so no countdown may show and no armed line may be written.
    {
        auto wait = waitUntilInteractive(token);
        const bool interactive = co_await wait;
        if (alive.expired())
            co_return;
        if (!interactive) {
            if (token == m_transition)
                endSettle();
            releaseBusy(holder);
            co_return;
        }
    }
    // Rear mode starts its night on the rear camera with the torch on; front mode uses the front camera.
    const bool rear = m_fillMode == FillLightMode::rearAmbient;
    if (rear && !m_torchEnabled)
        setTorchEnabledFlag(true);
    const CameraPosition position = rear ? CameraPosition::back : CameraPosition::front;
    const bool torchWanted = rear ? m_torchEnabled : false;
    std::exception_ptr failure;
    TorchReport report;
    try {
        auto started = m_deps.camera->start(position, torchWanted, static_cast<float>(m_torchLevel));
        report = co_await started;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (failure) {
        startCameraFailed(token, failure);
        releaseBusy(holder);
        co_return;
    }
    // A stop or leave-foreground that overtook the camera start owns the camera now.
    if (token != m_transition) {
        releaseBusy(holder);
        co_return;
    }
    setCameraLive(true);
    applyTorchReport(report);
    // Again after the camera start, which can take a while.
    {
        auto wait = waitUntilInteractive(token);
        const bool interactive = co_await wait;
        if (alive.expired())
            co_return;
        if (!interactive) {
            if (token == m_transition)
                endSettle();
            releaseBusy(holder);
            co_return;
        }
    }
    // Guarding from here: the screen stays awake and front mode lights the white screen.
    setPhase(GuardPhase::guarding);
    m_deps.idleInhibitor->setIdleTimerDisabled(true);
    if (m_fillMode == FillLightMode::frontScreen) {
        setTorchEnabledFlag(false);
        beginWhiteScreen();
    } else {
        endWhiteScreen();
    }
    startGuardTimer();
    record(l10n().logStarted(), QStringLiteral("guard"));
    warnIfVolumeLow();
    // Once more before the loop takes over.
    {
        auto wait = waitUntilInteractive(token);
        const bool interactive = co_await wait;
        if (alive.expired())
            co_return;
        if (!interactive) {
            if (token == m_transition)
                endSettle();
            releaseBusy(holder);
            co_return;
        }
    }
    launchLoop(token);
    spawn("side channels", [this] { return prepareSideChannels(); });
    releaseBusy(holder);
}

// The camera did not start. Also for an overtaken start: the phase returns to idle and the
// guard alert goes out.
void GuardModel::startCameraFailed(Token token, const std::exception_ptr& error) {
    setCameraLive(false);
    if (token == m_transition)
        endSettle();
    setPhase(GuardPhase::idle);
    const L10n text = l10n();
    const QString message = text.failureMessage(error);
    setRoundNote(text.guardInterrupted());
    record(text.guardInterrupted() + QLatin1Char(' ') + message, QStringLiteral("guard"));
    m_deps.idleInhibitor->setIdleTimerDisabled(false);
    alertGuard({NightReach::GuardAlert::Cause::interrupted, error});
}

QCoro::Task<bool> GuardModel::waitUntilInteractive(Token token) {
    const Life alive = life();
    for (;;) {
        const LifecyclePhase state = m_deps.lifecycle->phase();
        if (state == LifecyclePhase::inactive) {
            if (token != m_transition)
                co_return false;
            auto nap = m_deps.scheduler->sleep(interactivePoll, m_shutdown);
            const bool slept = co_await nap;
            if (alive.expired() || !slept)
                co_return false;
            continue;
        }
        if (token != m_transition)
            co_return false;
        if (state == LifecyclePhase::background) {
            auto leave = leaveForegroundAsync();
            co_await leave;
            co_return false;
        }
        co_return true;
    }
}

void GuardModel::launchLoop(Token token) {
    cancelLoop();
    LoopHandle handle;
    m_monitorTask = handle;
    spawn("monitor loop", [this, token, handle] { return runMonitor(token, handle); });
}

void GuardModel::cancelLoop() {
    if (m_monitorTask)
        m_monitorTask->cancel.cancel();
}

QCoro::Task<> GuardModel::prepareSideChannels() {
    const Life alive = life();
    // The microphone is asked for only while undecided; a decided answer is used as it is.
    bool micAllowed = false;
    const PermissionStatus micStatus = m_deps.permissions->status(CaptureMedia::microphone);
    if (micStatus == PermissionStatus::notDetermined) {
        auto ask = m_deps.permissions->requestAccess(CaptureMedia::microphone);
        micAllowed = co_await ask;
        if (alive.expired())
            co_return;
    } else {
        micAllowed = micStatus == PermissionStatus::authorized;
    }
    // A night that ended during the prompt takes no side channels.
    if (m_phase != GuardPhase::guarding)
        co_return;
    // The note names why there is no microphone: none listed, or a sound server that has not said yet.
    const PermissionStatus micNow = m_deps.permissions->status(CaptureMedia::microphone);
    m_micNote = micNoteFor(micAllowed);
    Q_EMIT micNoteChanged();
    record(micRecord(*m_micNote));
    // A microphone that turns up later in the night is listened to then.
    m_listenWhenMicAppears = !micAllowed && micNow != PermissionStatus::denied;
    // Snore listening needs the microphone.
    if (micAllowed) {
        auto listen = m_deps.nightAudio->startSnore();
        co_await listen;
        if (alive.expired())
            co_return;
    }
    setSnoreHint(l10n().snoreLine(m_deps.nightAudio->snapshot()));
    // Notifications: asked for only while undecided; provisional counts as allowed.
    bool notifyAllowed = false;
    auto status = m_deps.notifier->authorizationStatus();
    const NotificationAuthorization authorization = co_await status;
    if (alive.expired())
        co_return;
    if (authorization == NotificationAuthorization::notDetermined) {
        auto ask = m_deps.notifier->requestAuthorization();
        const NotificationPermissionAnswer answer = co_await ask;
        if (alive.expired())
            co_return;
        notifyAllowed = answer.allowed && !answer.error;
    } else {
        notifyAllowed = authorization == NotificationAuthorization::authorized ||
                        authorization == NotificationAuthorization::provisional;
    }
    // A night that ended during that prompt records nothing.
    if (m_phase != GuardPhase::guarding)
        co_return;
    noteWhatCanWake(notifyAllowed);
    // What is missing tonight is said loudly from here on, and whatever comes back clears it.
    m_reach->review(reachMeans());
    showReviewedSound();
}

void GuardModel::listenIfMicrophoneAppeared() {
    if (!m_listenWhenMicAppears || m_phase != GuardPhase::guarding)
        return;
    if (m_deps.permissions->status(CaptureMedia::microphone) != PermissionStatus::authorized)
        return;
    m_listenWhenMicAppears = false;
    spawn("late snore listening", [this] { return startLateListening(m_transition); });
}

QCoro::Task<> GuardModel::startLateListening(Token token) {
    const Life alive = life();
    auto listen = m_deps.nightAudio->startSnore();
    co_await listen;
    if (alive.expired() || token != m_transition || m_phase != GuardPhase::guarding)
        co_return;
    assign(m_micNote, std::optional(MicNote::allowed), &GuardSurface::micNoteChanged);
    record(l10n().logMicAppeared());
    setSnoreHint(l10n().snoreLine(m_deps.nightAudio->snapshot()));
    followReach();
}

// ---- stop ----

QCoro::Task<> GuardModel::stopAsync() {
    // A stop that silenced a ringing alarm leaves the rest of the night unguarded: the record says so.
    const bool duringAlarm = m_alarming;
    // A new transition overtakes any start, loop or siren still waiting.
    supersedeNight();
    // Stopped at once, before the devices go down.
    const std::uint64_t holder = takeBusy();
    setPhase(GuardPhase::stopped);
    {
        auto down = bringDevicesDown();
        if (!co_await down)
            co_return;
    }
    record(duringAlarm ? l10n().logStoppedDuringAlarm() : l10n().logStopped(), QStringLiteral("guard"));
    // Stop lets go of its own hold whether or not a later transition overtook it.
    releaseBusy(holder);
}

void GuardModel::supersedeNight() {
    ++m_transition;
    ++m_alarmGeneration;
    cancelLoop();
    m_monitorTask.reset();
    stopGuardTimer();
}

// In the order both operations give: alarm and camera flags, settle clock, alarm and snore listening,
// camera, torch and white screen, then the snore line back to off.
QCoro::Task<bool> GuardModel::bringDevicesDown() {
    const Life alive = life();
    // The night's notifications and warnings end with it, its alarm's among them.
    m_reach->endNight();
    setAlarming(false);
    setCameraLive(false);
    setAimPreviewOn(false);
    endSettle();
    m_deps.nightAudio->stopAlarm();
    {
        auto quiet = m_deps.nightAudio->stopSnore();
        co_await quiet;
    }
    if (alive.expired())
        co_return false;
    {
        auto stopped = m_deps.camera->stop();
        co_await stopped;
    }
    if (alive.expired())
        co_return false;
    setTorchEnabledFlag(false);
    setTorchHardwareOn(false);
    m_deps.idleInhibitor->setIdleTimerDisabled(false);
    endWhiteScreen();
    {
        auto off = lightsOffTorch();
        co_await off;
    }
    if (alive.expired())
        co_return false;
    setSnoreHint(l10n().snoreLine(SnoreSnapshot::off));
    co_return true;
}

// ---- leaving the foreground ----

QCoro::Task<> GuardModel::leaveForegroundAsync() {
    // Whether a night was running decides the record and the notification.
    const bool nightRunning = m_phase == GuardPhase::guarding || m_alarming;
    // No night and nothing lit: nothing to do.
    if (!nightRunning && !m_cameraLive && !m_torchHardwareOn && !m_whiteScreenActive)
        co_return;
    supersedeNight();
    {
        auto down = bringDevicesDown();
        if (!co_await down)
            co_return;
    }
    setPhase(GuardPhase::leftForeground);
    // A night that ended this way is also told by a notification.
    if (nightRunning) {
        record(l10n().logLeft(), QStringLiteral("guard"));
        auto post = postLeftNotification();
        co_await post;
    } else {
        record(l10n().logLeftLight(), QStringLiteral("guard"));
    }
}

void GuardModel::resumeLoopIfStillGuarding() {
    if (m_phase != GuardPhase::guarding || m_monitorTask)
        return;
    launchLoop(m_transition);
    record(l10n().logResumedAfterInactive(), QStringLiteral("guard"));
}

void GuardModel::wokeAfterSleepEndedNight(bool newNightStarts) {
    const L10n text = l10n();
    if (newNightStarts) {
        record(text.logWokeNewNight(), QStringLiteral("guard"));
        return;
    }
    // Replaces the going-to-sleep notification, so the morning finds one.
    spawn("woke notification", [this, title = text.notifyWokeTitle(), body = text.notifyWokeBody()] {
        return postNotification(QStringLiteral("left-foreground"), title, body, false);
    });
}

void GuardModel::resumeUpload() {
    m_sceneWatch = SceneWatch();
    const CloudResume answer = m_cloudMemory.resume(now());
    // The user's resume is stored at once, even while a round holds its writes.
    m_deps.preferences->writeHeld();
    publishCloud(answer.state());
    const L10n text = l10n();
    switch (answer.kind()) {
    case CloudResume::Kind::accepted: {
        const QString line = text.resumeAccepted(CloudUploadPolicy::remaining(answer.state()));
        setRoundNote(line);
        record(line, QStringLiteral("upload"));
        break;
    }
    case CloudResume::Kind::denied:
        setRoundNote(text.resumeExhausted());
        record(text.resumeExhausted(), QStringLiteral("upload"));
        break;
    case CloudResume::Kind::alreadyOn:
        setRoundNote(text.resumeAlready());
        break;
    }
}

// ---- settle clock ----

void GuardModel::startSettleClock() {
    if (m_settleTimer != 0)
        m_deps.scheduler->cancel(m_settleTimer);
    m_settleTimer = m_deps.scheduler->schedule(
        settleTick, this,
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { refreshSettle(); }, Qt::QueuedConnection);
        },
        true);
}

void GuardModel::endSettle() {
    if (m_settleTimer != 0) {
        m_deps.scheduler->cancel(m_settleTimer);
        m_settleTimer = 0;
    }
    m_guardStartedAt.reset();
    setSettling(false);
    setSettleSecondsLeft(0);
    m_alarmArmed = false;
    m_maskOnStreak = 0;
    resetContinuousWear();
}

void GuardModel::resetContinuousWear() {
    m_wearState = ContinuousWearState();
    setLongWearNote(std::nullopt);
}

// ---- the guard timer ----

void GuardModel::startGuardTimer() {
    stopGuardTimer();
    m_guardTimer = m_deps.scheduler->schedule(
        guardTick, this, [this] { onGuardTimer(); }, true);
}

void GuardModel::stopGuardTimer() {
    if (m_guardTimer != 0) {
        m_deps.scheduler->cancel(m_guardTimer);
        m_guardTimer = 0;
    }
}

void GuardModel::onGuardTimer() {
    if (m_phase != GuardPhase::guarding || isBackground())
        return;
    tickWatchdog();
    followReach();
    // Only once the settle gate has armed (and asked for the settle minute's snoring to be
    // forgotten): this tick lands on the very instant the minute ends.
    if (m_alarmArmed)
        maybeAudioOnlyAlarm();
}

} // namespace somvale
