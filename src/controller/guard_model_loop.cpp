// The monitor loop, its cloud step, the aim scan and the settle gate.
#include "controller/guard_model.h"

#include "cloud/app_secrets.h"
#include "cloud/image_encode.h"
#include "controller/aim_scan_service.h"
#include "controller/camera_service.h"
#include "controller/cloud_failures.h"
#include "controller/night_audio_service.h"
#include "devices/capture_error.h"
#include "devices/torch_report.h"
#include "platform/desktop/app_lifecycle.h"
#include "platform/files/preferences.h"
#include "policies/cloud_upload_policy.h"
#include "policies/settle_gate.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace somvale {

namespace {

constexpr Scheduler::Duration inactivePoll{300};
constexpr double maxSliceSeconds = 1.5;

// Counts the loop as live while its frame runs and marks its handle finished however it ends. Holds
// its own references, so it is safe after the model is gone.
struct LoopPresence {
    std::shared_ptr<int> live;
    std::shared_ptr<bool> finished;
    LoopPresence(std::shared_ptr<int> l, std::shared_ptr<bool> f)
        : live(std::move(l))
        , finished(std::move(f)) {
        ++*live;
    }
    ~LoopPresence() {
        --*live;
        *finished = true;
    }
    LoopPresence(const LoopPresence&) = delete;
    LoopPresence& operator=(const LoopPresence&) = delete;
};

} // namespace

bool GuardModel::stillGuarding(Token token, const CancelToken& cancel) const {
    return token == m_transition && m_phase == GuardPhase::guarding && !isBackground() &&
           !cancel.isCancelled();
}

QCoro::Task<bool> GuardModel::pauseIfInactive(Token token, CancelToken cancel) {
    const Life alive = life();
    // While the app is inactive the loop only waits, and the watchdog keeps ticking.
    while (isInactive()) {
        if (!stillGuarding(token, cancel))
            co_return false;
        tickWatchdog();
        auto nap = m_deps.scheduler->sleep(inactivePoll, cancel);
        const bool slept = co_await nap;
        if (alive.expired() || !slept)
            co_return false;
    }
    // The night may have ended meanwhile.
    co_return stillGuarding(token, cancel);
}

QCoro::Task<> GuardModel::runMonitor(Token token, LoopHandle handle) {
    const Life alive = life();
    const LoopPresence presence(m_liveLoops, handle.finished);
    const CancelToken cancel = handle.cancel;
    for (;;) {
        if (cancel.isCancelled())
            co_return;
        // The settle gate may have armed since the last round.
        refreshSettle();
        // No still is taken while the app is inactive.
        {
            auto pause = pauseIfInactive(token, cancel);
            const bool goOn = co_await pause;
            if (alive.expired() || !goOn)
                co_return;
        }
        if (!stillGuarding(token, cancel))
            co_return;
        tickWatchdog();
        // The settings panel follows a configuration changed since the last round.
        recheckCloudConfiguration();
        // The round's stored state (circuit, upload pause, quota, ...) is written once, when the round
        // ends, not at every change: each write is a synced rewrite of the whole file.
        std::optional<PreferencesHold> roundWrites(std::in_place, *m_deps.preferences);
        // The round's times and the next round's start count from here.
        const ClockReading started = reading();
        std::exception_ptr roundError;
        try {
            // The rear torch is set before every still; a stop while it is set ends the round.
            if (m_fillMode == FillLightMode::rearAmbient) {
                auto set = m_deps.camera->setTorch(m_torchEnabled, static_cast<float>(m_torchLevel));
                const TorchReport report = co_await set;
                if (alive.expired() || !stillGuarding(token, cancel))
                    co_return;
                applyTorchReport(report);
            }
            // The still; a stop during the capture drops it.
            auto take = m_deps.camera->takeJPEG();
            const QByteArray still = co_await take;
            if (alive.expired() || !stillGuarding(token, cancel))
                co_return;
            // The capture time, not the judgment time, stamps the round.
            const ClockReading capturedAt = reading();
            // The still, re-encoded for the cloud; an empty one is a capture error.
            const std::optional<QByteArray> payload = ImageEncode::jpegForCloud(still);
            if (!payload)
                throw CaptureError::empty();
            // The aim scan decides whether the still can be judged at all; a stop meanwhile ends the round.
            auto examine = aimScan(*payload);
            const AimScan scan = co_await examine;
            if (alive.expired() || !stillGuarding(token, cancel))
                co_return;
            // One outcome per round: an aim miss, unjudged without a cloud, the cloud's vote, or, while
            // uploads are paused, a paused round (local only once the day's resumes are used up).
            if (!scan.verdict.valid) {
                publishCloud(m_cloudMemory.noteAimInvalid(capturedAt.wall));
                publishAimMiss(*payload, capturedAt, started);
            } else if (!AppSecrets::cloudConfigured(*m_deps.info)) {
                publishUnjudged(*payload, capturedAt, started);
            } else {
                const CloudUploadState state = m_cloudMemory.load(capturedAt.wall);
                if (state.uploadEnabled) {
                    auto cloud = classifyOrSkip(*payload, capturedAt, started, token, cancel);
                    co_await cloud;
                    if (alive.expired())
                        co_return;
                } else {
                    if (CloudUploadPolicy::remaining(state) != 0)
                        publishCloudPaused(*payload, capturedAt, started);
                    else
                        publishLocalOnly(*payload, capturedAt, started);
                    considerAutoResume(scan.signature, capturedAt.wall);
                }
            }
        } catch (...) {
            roundError = std::current_exception();
        }
        if (alive.expired())
            co_return;
        // A failed round is noted only while its night still runs; snoring can still ring.
        if (roundError) {
            if (!stillGuarding(token, cancel))
                co_return;
            noteRoundError(roundError);
            maybeAudioOnlyAlarm();
        }
        roundWrites.reset();
        if (!stillGuarding(token, cancel))
            co_return;
        // The next round starts the interval after this one started.
        double remaining = static_cast<double>(m_intervalSeconds) - steadyNow().secondsSince(started.steady);
        while (remaining > 0) {
            {
                auto pause = pauseIfInactive(token, cancel);
                const bool goOn = co_await pause;
                if (alive.expired() || !goOn)
                    co_return;
            }
            const double slice = std::min(remaining, maxSliceSeconds);
            auto nap = m_deps.scheduler->sleep(Scheduler::Duration(std::llround(slice * 1000.0)), cancel);
            const bool slept = co_await nap;
            if (alive.expired() || !slept)
                co_return;
            if (!stillGuarding(token, cancel))
                co_return;
            tickWatchdog();
            maybeAudioOnlyAlarm();
            listenIfMicrophoneAppeared();
            remaining -= slice;
        }
    }
}

QCoro::Task<> GuardModel::classifyOrSkip(QByteArray payload, ClockReading capturedAt, ClockReading started,
                                         Token token, CancelToken cancel) {
    const Life alive = life();
    CloudCircuitState circuit = loadCircuit();
    const CloudCircuitAction action = CloudCircuitPolicy::action(circuit, capturedAt.steady);
    // An open circuit keeps the still on the device.
    if (action == CloudCircuitAction::local) {
        publishCircuitSkip(payload, capturedAt, started);
        co_return;
    }
    // A half-open circuit lets this round probe the cloud.
    if (action == CloudCircuitAction::probe) {
        circuit = CloudCircuitPolicy::noteProbe(circuit, capturedAt.steady);
        saveCircuit(circuit);
        record(l10n().cloudProbe());
    }
    // The inference time counts from here.
    const SteadyMoment classifyStarted = steadyNow();
    std::exception_ptr failure;
    CloudClassification answer;
    try {
        auto call = classifyCloud(payload, cancel);
        answer = co_await call;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    // Counted even when the night has ended meanwhile, unless the end cut the exchange (a transport
    // failure once the night's token is cancelled): that tells nothing of the cloud. The state is read
    // again: another night's rounds may have saved it while this call was out.
    if (failure && cancel.isCancelled() && CloudFailures::isTransportFailure(failure))
        co_return;
    if (failure) {
        if (!CloudFailures::isClassifyQuotaRefusal(failure))
            saveCircuit(CloudCircuitPolicy::onFailure(loadCircuit(), steadyNow()));
        std::rethrow_exception(failure);
    }
    // An answer for a night that has ended is dropped.
    if (!stillGuarding(token, cancel))
        co_return;
    // A success closes the circuit.
    saveCircuit(CloudCircuitPolicy::onSuccess(circuit));
    // Mask-on votes in a row are noted; they never end the settle minute early.
    noteMaskSeen(answer.vote);
    const bool armed = maskAlarmArmed(capturedAt.steady);
    noteContinuousWear(answer.vote, armed, capturedAt.steady);
    // A mask-off of the settle minute does not count toward the upload pause.
    const CloudUploadState state = (!armed && answer.vote == FrameVote::maskOff)
                                       ? m_cloudMemory.load(capturedAt.wall)
                                       : m_cloudMemory.noteCloud(answer.vote, capturedAt.wall);
    publishCloud(state);
    // Paused by this vote: the scene watch starts afresh and the pause is recorded.
    if (!state.uploadEnabled) {
        m_sceneWatch = SceneWatch();
        record(l10n().uploadStopped(state.consecutiveMaskOff, CloudUploadPolicy::remaining(state)),
               QStringLiteral("upload"));
    }
    publishClassified(answer, payload, capturedAt, classifyStarted, started);
}

QCoro::Task<AimScan> GuardModel::aimScan(QByteArray jpeg) {
    QImage image = QImage::fromData(jpeg);
    if (image.isNull())
        co_return AimScan{AimVerdict{false, AimReason::black}, {}};
    auto scan = m_deps.aimScanner->scan(std::move(image));
    AimScan result = co_await scan;
    co_return result;
}

void GuardModel::refreshSettle() {
    // Only a starting or running night has a settle clock.
    if ((m_phase != GuardPhase::guarding && m_phase != GuardPhase::idle) || !m_guardStartedAt)
        return;
    const double elapsed = steadyNow().secondsSince(*m_guardStartedAt);
    const bool allowed =
        SettleGate::maskOffAlarmAllowed(elapsed, m_maskOnStreak >= SettleGate::sustainedMaskOnFrames);
    setSettleSecondsLeft(SettleGate::secondsRemaining(elapsed));
    if (allowed && !m_alarmArmed) {
        // Armed once: from here the settle minute's votes and snoring no longer count.
        m_alarmArmed = true;
        setSettling(false);
        m_debouncer.reset();
        record(l10n().settleDone());
        spawn("snore reset", [this] { return m_deps.nightAudio->resetSnoreConfirmation(); });
    } else if (!allowed) {
        m_alarmArmed = false;
        setSettling(true);
    }
}

} // namespace somvale
