// Settings, the white screen and the torch (the camera's during a night or the preview, the tester's
// otherwise).
#include "controller/guard_model.h"

#include "controller/camera_service.h"
#include "controller/night_audio_service.h"
#include "controller/torch_tester.h"
#include "devices/torch_report.h"
#include "platform/files/preferences.h"
#include "platform/desktop/screen_brightness.h"
#include "platform/desktop/settings_opener.h"
#include "policies/torch_level.h"

#include <algorithm>

namespace somvale {

void GuardModel::persist() {
    // One write for all five, so a crash never leaves half of a change stored.
    PreferencesBatch batch(*m_deps.preferences);
    batch.setString(Key::language, rawValue(m_language));
    batch.setString(Key::fillMode, rawValue(m_fillMode));
    batch.setDouble(Key::brightness, m_screenBrightness);
    batch.setDouble(Key::torchLevel, m_torchLevel);
    batch.setInt(Key::interval, m_intervalSeconds);
    batch.commit();
}

void GuardModel::setLanguage(AppLanguage language) {
    const bool changed = language != m_language;
    m_language = language;
    persist();
    if (changed) {
        Q_EMIT languageChanged();
        m_cloudShown = cloudShown();
        Q_EMIT cloudConfigChanged();
        Q_EMIT nightWarningChanged();
        m_reach->reword();
        // Worded on every read: a new language is a new text.
        Q_EMIT permissionNoteChanged();
        Q_EMIT micNoteChanged();
        Q_EMIT notificationNoteChanged();
    }
    setSnoreHint(l10n().snoreLine(m_deps.nightAudio->snapshot()));
    announceTexts();
}

void GuardModel::setInterval(int seconds) {
    assign(m_intervalSeconds, std::clamp<std::int64_t>(seconds, 5, 10),
           &GuardSurface::intervalSecondsChanged);
    persist();
}

void GuardModel::setScreenBrightness(double value) {
    // NaN is no brightness: it keeps the current one.
    const double level = value == value ? std::clamp(value, 0.05, 1.0) : m_screenBrightness;
    assign(m_screenBrightness, level, &GuardSurface::screenBrightnessChanged);
    persist();
    if (m_whiteScreenActive)
        m_deps.brightness->setBrightness(m_screenBrightness);
}

void GuardModel::setTorchLevel(double value) {
    assign(m_torchLevel, TorchLevel::clamp(value), &GuardSurface::torchLevelChanged);
    persist();
    if (m_torchEnabled && m_fillMode == FillLightMode::rearAmbient)
        spawn("torch level", [this] { return pushTorchLevel(); });
}

void GuardModel::openSystemSettings() {
    m_deps.settingsOpener->openSystemSettings();
}

// ---- white screen ----

void GuardModel::beginWhiteScreen() {
    if (!m_savedBrightness)
        m_savedBrightness = m_deps.brightness->brightness();
    assign(m_whiteScreenActive, true, &GuardSurface::whiteScreenActiveChanged);
    m_deps.brightness->setBrightness(std::clamp(m_screenBrightness, 0.05, 1.0));
}

void GuardModel::endWhiteScreen() {
    assign(m_whiteScreenActive, false, &GuardSurface::whiteScreenActiveChanged);
    if (m_savedBrightness) {
        m_deps.brightness->setBrightness(*m_savedBrightness);
        m_savedBrightness.reset();
    }
}

// ---- fill mode ----

QCoro::Task<> GuardModel::setFillModeAsync(FillLightMode mode) {
    const Life alive = life();
    const bool changed = mode != m_fillMode;
    assign(m_fillMode, mode, &GuardSurface::fillModeChanged);
    persist();
    if (mode == FillLightMode::frontScreen) {
        // Front screen: the torch goes off; a running night lights the white screen and moves to the front
        // camera.
        setTorchEnabledFlag(false);
        if (m_phase == GuardPhase::guarding) {
            beginWhiteScreen();
            auto retune = retuneCapture();
            co_await retune;
        } else {
            endWhiteScreen();
            auto off = lightsOffTorch();
            co_await off;
        }
    } else {
        // Rear ambient: the white screen goes off; a running night moves to the rear camera, otherwise the
        // tester's torch goes off.
        endWhiteScreen();
        if (m_phase == GuardPhase::guarding) {
            auto retune = retuneCapture();
            co_await retune;
        } else {
            auto off = lightsOffTorch();
            co_await off;
        }
    }
    if (alive.expired())
        co_return;
    // Only a real change is logged.
    if (changed)
        record(l10n().logFill(mode));
}

QCoro::Task<> GuardModel::retuneCapture() {
    const Life alive = life();
    const Token token = m_transition;
    // The camera and torch the current fill mode asks for.
    const bool rear = m_fillMode == FillLightMode::rearAmbient;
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
    if (!failure) {
        // A stop or leave-foreground that came in meanwhile has stopped the camera: its flag stays off.
        if (token != m_transition)
            co_return;
        setCameraLive(true);
        applyTorchReport(report);
        co_return;
    }
    // A failed restart is shown and recorded.
    const QString message = l10n().failureMessage(failure);
    setRoundNote(message);
    record(message);
}

// ---- torch ----

void GuardModel::applyTorchReport(const TorchReport& report) {
    setTorchHardwareOn(report.isOn);
    assign(m_torchStatus, report.status, &GuardSurface::torchStatusChanged);
    // Only a lit torch says whether it took a level; an off report speaks of torch mode instead.
    if (report.isOn)
        assign(m_torchLevelSupported, report.supportsLevel, &GuardSurface::torchStatusChanged);
    assign(m_torchError, report.error, &GuardSurface::torchErrorChanged);
    if (report.error)
        setTorchEnabledFlag(false);
}

QCoro::Task<> GuardModel::setTorchEnabledAsync(bool enabled) {
    const Life alive = life();
    if (m_fillMode == FillLightMode::rearAmbient) {
        // Rear ambient: a running camera sets its own torch; otherwise the tester lights or darkens it.
        setTorchEnabledFlag(enabled);
        if (m_phase == GuardPhase::guarding || m_cameraLive) {
            auto set = m_deps.camera->setTorch(enabled && m_fillMode == FillLightMode::rearAmbient,
                                               static_cast<float>(m_torchLevel));
            const TorchReport report = co_await set;
            if (alive.expired())
                co_return;
            applyTorchReport(report);
        } else if (enabled) {
            auto on = applyTorch();
            co_await on;
        } else {
            auto off = lightsOffTorch();
            co_await off;
        }
        if (alive.expired())
            co_return;
        record(m_torchHardwareOn ? l10n().logTorchOn(m_torchStatus) : l10n().logTorchOff());
        co_return;
    }
    // Front screen: the torch stays off whatever was asked.
    setTorchEnabledFlag(false);
    if (m_phase == GuardPhase::guarding) {
        auto set = m_deps.camera->setTorch(false, 0.0f);
        const TorchReport report = co_await set;
        if (alive.expired())
            co_return;
        applyTorchReport(report);
    } else {
        auto off = lightsOffTorch();
        co_await off;
    }
}

QCoro::Task<> GuardModel::pushTorchLevel() {
    const Life alive = life();
    if (m_phase == GuardPhase::guarding || m_cameraLive) {
        auto set = m_deps.camera->setTorch(true, static_cast<float>(m_torchLevel));
        const TorchReport report = co_await set;
        if (alive.expired())
            co_return;
        applyTorchReport(report);
    } else {
        auto on = applyTorch();
        co_await on;
    }
}

QCoro::Task<> GuardModel::applyTorch() {
    const Life alive = life();
    // The tester's torch is lit only in the foreground.
    if (!isForeground())
        co_return;
    // A ticket, so a later torch change overtakes this one while it waits.
    const std::int64_t ticket = ++m_torchTicket;
    auto permission = ensureCamera();
    const bool allowed = co_await permission;
    if (alive.expired())
        co_return;
    // Overtaken while the permission was asked: the newer change decides.
    if (ticket != m_torchTicket)
        co_return;
    // Without the camera permission the torch stays off.
    if (!allowed) {
        setTorchEnabledFlag(false);
        setTorchHardwareOn(false);
        co_return;
    }
    // Only the newest change reports what the torch did.
    auto lit = m_deps.rearTorch->apply(true, static_cast<float>(m_torchLevel));
    const TorchReport report = co_await lit;
    if (alive.expired())
        co_return;
    if (ticket == m_torchTicket)
        applyTorchReport(report);
}

QCoro::Task<> GuardModel::lightsOffTorch() {
    const Life alive = life();
    // A ticket, so this switch-off overtakes any torch change still waiting.
    const std::int64_t ticket = ++m_torchTicket;
    auto off = m_deps.rearTorch->shutdown();
    const TorchReport report = co_await off;
    if (alive.expired())
        co_return;
    // An overtaken switch-off leaves the flags to the newer change.
    if (ticket != m_torchTicket)
        co_return;
    setTorchHardwareOn(false);
    assign(m_torchStatus, report.status, &GuardSurface::torchStatusChanged);
    assign(m_torchError, std::optional<QString>(), &GuardSurface::torchErrorChanged);
}

} // namespace somvale
