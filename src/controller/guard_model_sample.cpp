// The manual sample and the aim preview outside a night.
#include "controller/guard_model.h"

#include "cloud/app_secrets.h"
#include "cloud/image_encode.h"
#include "controller/camera_service.h"
#include "controller/cloud_failures.h"
#include "controller/event_record_writer.h"
#include "controller/torch_tester.h"
#include "devices/capture_error.h"
#include "devices/torch_report.h"
#include "platform/desktop/permissions.h"
#include "policies/cloud_upload_policy.h"
#include "policies/monitor_clock.h"

namespace somvale {

QCoro::Task<> GuardModel::captureSampleAsync() {
    const Life alive = life();
    // No sample during a night: the loop owns the camera.
    if (m_phase == GuardPhase::guarding) {
        assign(m_sampleNote, std::optional(ShownNote{ShownNote::Kind::sampleWhileGuarding, {}, {}}),
               &GuardSurface::sampleNoteChanged);
        co_return;
    }
    // A start, stop or sample already running wins.
    if (busy())
        co_return;
    const std::uint64_t holder = takeBusy();
    assign(m_sampleNote, std::optional<ShownNote>(), &GuardSurface::sampleNoteChanged);
    {
        auto permission = ensureCamera();
        const bool allowed = co_await permission;
        if (alive.expired())
            co_return;
        if (!allowed) {
            assign(m_sampleNote, std::optional(cameraRefusal()), &GuardSurface::sampleNoteChanged);
            record(cameraRefusalRecord());
            releaseBusy(holder);
            co_return;
        }
    }
    // A sample is only taken in the foreground.
    if (!isForeground()) {
        releaseBusy(holder);
        co_return;
    }
    // The sample is taken without the torch.
    {
        auto off = m_deps.rearTorch->shutdown();
        co_await off;
        if (alive.expired())
            co_return;
    }
    setTorchHardwareOn(false);
    // Front mode samples the front camera, rear mode the rear one.
    const CameraPosition position =
        m_fillMode == FillLightMode::frontScreen ? CameraPosition::front : CameraPosition::back;
    std::exception_ptr cameraFailure;
    QByteArray still;
    try {
        auto started = m_deps.camera->start(position, false, 0.0f);
        co_await started;
    } catch (...) {
        cameraFailure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    if (!cameraFailure) {
        setCameraLive(true);
        // Sent away while the camera started: leaving the foreground stops it.
        if (!isForeground()) {
            auto leave = leaveForegroundAsync();
            co_await leave;
            if (!alive.expired())
                releaseBusy(holder);
            co_return;
        }
        try {
            auto take = m_deps.camera->takeJPEG();
            still = co_await take;
        } catch (...) {
            cameraFailure = std::current_exception();
        }
        if (alive.expired())
            co_return;
    }
    if (cameraFailure) {
        // A camera that failed to start or to take the still is stopped, and its message shown.
        auto stopped = m_deps.camera->stop();
        co_await stopped;
        if (alive.expired())
            co_return;
        setCameraLive(false);
        assign(m_sampleNote, std::optional(ShownNote{ShownNote::Kind::failure, cameraFailure, {}}),
               &GuardSurface::sampleNoteChanged);
        record(l10n().failureMessage(cameraFailure));
        releaseBusy(holder);
        co_return;
    }
    {
        auto stopped = m_deps.camera->stop();
        co_await stopped;
        if (alive.expired())
            co_return;
    }
    setCameraLive(false);
    // The still, re-encoded for the cloud; an empty one is a capture error.
    const std::optional<QByteArray> payload = ImageEncode::jpegForCloud(still);
    if (!payload) {
        const ShownNote empty{ShownNote::Kind::failure, std::make_exception_ptr(CaptureError::empty()), {}};
        assign(m_sampleNote, std::optional(empty), &GuardSurface::sampleNoteChanged);
        releaseBusy(holder);
        co_return;
    }
    // Unjudged unless the aim scan passes and a cloud is configured and not paused.
    QString result = l10n().unjudged();
    QString tag = QStringLiteral("SAMPLE");
    QString reason = l10n().sampleUnjudgedReason();
    std::int64_t latency = 0;
    auto examine = aimScan(*payload);
    const AimScan scan = co_await examine;
    if (alive.expired())
        co_return;
    // An aim miss or a pause is reported without asking the cloud.
    if (!scan.verdict.valid) {
        result = l10n().aimSoftResult();
        tag = QStringLiteral("AIM_MISS");
        reason = l10n().aimSoftHint();
        m_cloudMemory.noteAimInvalid(now());
        publishCloud(m_cloudMemory.load(now()));
    } else if (AppSecrets::cloudConfigured(*m_deps.info) && !m_cloudMemory.load(now()).uploadEnabled) {
        result = l10n().pausedResult();
        tag = QStringLiteral("CLOUD_PAUSED");
        reason = l10n().pausedReason();
    } else if (AppSecrets::cloudConfigured(*m_deps.info)) {
        const SteadyMoment asked = steadyNow();
        std::exception_ptr cloudFailure;
        CloudClassification answer;
        try {
            auto call = classifyCloud(*payload);
            answer = co_await call;
        } catch (...) {
            cloudFailure = std::current_exception();
        }
        if (alive.expired())
            co_return;
        if (!cloudFailure) {
            // Every sample vote counts toward the upload pause, a mask-off included.
            rememberClassificationQuota(answer);
            latency = MonitorClock::milliseconds(asked, steadyNow());
            const CloudUploadState state = m_cloudMemory.noteCloud(answer.vote, now());
            publishCloud(state);
            result = l10n().resultLabel(answer.vote, false);
            tag = rawValue(answer.vote);
            reason = l10n().cloudReason(answer.vote, answer.raw);
            if (!state.uploadEnabled)
                record(l10n().uploadStopped(state.consecutiveMaskOff, CloudUploadPolicy::remaining(state)),
                       QStringLiteral("upload"));
        } else {
            // A failed call: one event, no session line.
            const std::optional<RelayHTTPError> http = absorbRelayFailure(cloudFailure);
            reason = l10n().failureMessage(cloudFailure);
            EventFields fields;
            fields.kind = QStringLiteral("cycle");
            fields.note = reason;
            fields.error = CloudFailures::sampleErrorCode(cloudFailure);
            if (http) {
                fields.httpStatus = http->status;
                fields.sleepDay = http->sleepDay;
            }
            writeEvent(fields);
        }
    }
    // Every sample is archived and shown, judged or not.
    archive(result, tag, latency, latency, reason, *payload, now());
    assign(m_sampleNote, std::optional(ShownNote{ShownNote::Kind::result, {}, result}),
           &GuardSurface::sampleNoteChanged);
    setThumbnail(*payload);
    record(l10n().logSample(result));
    // The sample page lists the archive once the sample has ended: the still is written by then.
    {
        auto written = recordsWritten();
        co_await written;
        if (alive.expired())
            co_return;
    }
    releaseBusy(holder);
}

QCoro::Task<> GuardModel::openAimPreviewIfAllowedAsync() {
    if (m_deps.permissions->status(CaptureMedia::camera) != PermissionStatus::authorized)
        co_return;
    auto open = openAimPreviewAsync();
    co_await open;
}

QCoro::Task<> GuardModel::openAimPreviewAsync() {
    const Life alive = life();
    // Not during a night, nor while another operation runs.
    if (m_phase == GuardPhase::guarding || busy())
        co_return;
    {
        auto permission = ensureCamera();
        const bool allowed = co_await permission;
        if (alive.expired() || !allowed)
            co_return;
    }
    // Checked again after the permission prompt.
    if (m_phase == GuardPhase::guarding || !isForeground())
        co_return;
    // The tester lets go of the torch before the camera takes it.
    {
        auto off = m_deps.rearTorch->shutdown();
        co_await off;
        if (alive.expired())
            co_return;
    }
    // The preview uses the night's camera and torch settings.
    const Token token = m_transition;
    const bool rear = m_fillMode == FillLightMode::rearAmbient;
    std::exception_ptr failure;
    TorchReport report;
    try {
        auto started = m_deps.camera->start(rear ? CameraPosition::back : CameraPosition::front,
                                            rear && m_torchEnabled, static_cast<float>(m_torchLevel));
        report = co_await started;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        co_return;
    // A night started meanwhile owns the camera.
    if (m_phase == GuardPhase::guarding)
        co_return;
    // A stop or leave-foreground that came in meanwhile has stopped the camera: its flags stay off.
    if (token != m_transition)
        co_return;
    if (failure) {
        setCameraLive(false);
        setAimPreviewOn(false);
        setPermissionNote(ShownNote{ShownNote::Kind::failure, failure, {}});
        co_return;
    }
    setCameraLive(true);
    setAimPreviewOn(true);
    applyTorchReport(report);
    // Sent to the background while the camera started: nothing else would stop it now.
    if (isBackground()) {
        auto leave = leaveForegroundAsync();
        co_await leave;
    }
}

} // namespace somvale
