#include "scene_reactions.h"

#include "core/launch_arguments.h"

#include <chrono>

namespace somvale {

using namespace std::chrono_literals;

namespace {

// Runs `work` on the next event-loop turn, unless `owner` is gone by then.
template <typename Work> void later(QObject* owner, Work work) {
    QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
}

} // namespace

SceneReactions::SceneReactions(GuardSurface& surface, AppLifecycle& lifecycle, Scheduler& scheduler,
                               QStringList arguments, QObject* parent)
    : QObject(parent)
    , m_surface(&surface)
    , m_lifecycle(&lifecycle)
    , m_scheduler(scheduler)
    , m_autoStart(arguments.contains(QLatin1StringView(LaunchArguments::autoStartGuard))) {
    connect(&lifecycle, &AppLifecycle::phaseChanged, this,
            [this](LifecyclePhase, LifecyclePhase newPhase) { lifecycleChanged(newPhase); });
}

SceneReactions::~SceneReactions() {
    m_cancel.cancel();
}

bool SceneReactions::guarding() const {
    return m_surface && m_surface->phase() == GuardPhase::guarding;
}

void SceneReactions::homeShown() {
    if (m_shown || !m_surface)
        return;
    m_shown = true;
    connect(m_surface, &GuardSurface::phaseChanged, this, &SceneReactions::phaseChanged);
    phaseChanged();
    if (m_autoStart) {
        QPointer<SceneReactions> self(this);
        later(this, [self] { runAutoStart(self); });
    }
}

void SceneReactions::phaseChanged() {
    // Only the newest run acts: one that a later phase change overtook before it ran does nothing.
    const std::uint64_t run = ++m_phaseRun;
    QPointer<SceneReactions> self(this);
    later(this, [self, run] {
        if (!self || run != self->m_phaseRun || self->m_autoStart || self->guarding())
            return;
        self->requestAimPreview();
    });
}

void SceneReactions::lifecycleChanged(LifecyclePhase newPhase) {
    QPointer<SceneReactions> self(this);
    switch (newPhase) {
    case LifecyclePhase::background:
        later(this, [self] { runLeaveForeground(self); });
        break;
    case LifecyclePhase::active:
        later(this, [self] {
            if (!self || !self->m_surface)
                return;
            self->m_surface->resumeLoopIfStillGuarding();
            if (!self->guarding())
                self->requestAimPreview();
            if (self->m_backgroundEndedNight)
                self->cameBackAfterNightEnded();
        });
        break;
    case LifecyclePhase::inactive:
        break;
    }
}

void SceneReactions::cameBackAfterNightEnded() {
    m_backgroundEndedNight = false;
    m_surface->wokeAfterSleepEndedNight(m_autoStart);
    if (m_autoStart) {
        QPointer<SceneReactions> self(this);
        later(this, [self] { runAutoStart(self); });
    }
}

void SceneReactions::requestAimPreview() {
    if (m_previewInFlight) {
        m_previewAgain = true;
        return;
    }
    m_previewInFlight = true;
    runPreviewRequests(QPointer<SceneReactions>(this));
}

QCoro::Task<> SceneReactions::runPreviewRequests(QPointer<SceneReactions> self) {
    while (self && self->m_surface) {
        self->m_previewAgain = false;
        try {
            auto open = self->m_surface->openAimPreviewIfAllowedAsync();
            co_await open;
        } catch (...) {
            qWarning("aim preview request failed");
        }
        // A request made while this one ran is answered once more; the controller re-checks the phase.
        if (!self || !self->m_previewAgain || self->guarding())
            break;
    }
    if (self)
        self->m_previewInFlight = false;
}

QCoro::Task<> SceneReactions::runLeaveForeground(QPointer<SceneReactions> self) {
    if (!self || !self->m_surface)
        co_return;
    if (self->guarding() || self->m_surface->alarming())
        self->m_backgroundEndedNight = true;
    try {
        auto leave = self->m_surface->leaveForegroundAsync();
        co_await leave;
    } catch (...) {
        qWarning("leaving the foreground failed");
    }
    // The night's end is recorded and told: the background may go on.
    if (self && self->m_lifecycle)
        self->m_lifecycle->finishedBackgroundWork();
}

QCoro::Task<> SceneReactions::runAutoStart(QPointer<SceneReactions> self) {
    try {
        if (!self)
            co_return;
        Scheduler& scheduler = self->m_scheduler;
        const CancelToken cancel = self->m_cancel;
        auto first = scheduler.sleep(1200ms, cancel);
        co_await first;
        if (!self || !self->m_surface)
            co_return;
        if (self->guarding()) {
            auto stop = self->m_surface->stopAsync();
            co_await stop;
            if (!self || !self->m_surface)
                co_return;
            auto settle = scheduler.sleep(600ms, cancel);
            co_await settle;
            if (!self || !self->m_surface)
                co_return;
        }
        if (self->m_surface->fillMode() != FillLightMode::rearAmbient) {
            auto rear = self->m_surface->setFillModeAsync(FillLightMode::rearAmbient);
            co_await rear;
            if (!self || !self->m_surface)
                co_return;
        }
        self->m_surface->setTorchLevel(0.02);
        auto torch = self->m_surface->setTorchEnabledAsync(true);
        co_await torch;
        if (!self || !self->m_surface)
            co_return;
        auto last = scheduler.sleep(400ms, cancel);
        co_await last;
        if (!self || !self->m_surface)
            co_return;
        // A start pressed during the last wait is seen here.
        if (!self->guarding()) {
            auto start = self->m_surface->startAsync();
            co_await start;
        }
    } catch (...) {
        qWarning("automatic start failed");
    }
}

} // namespace somvale
