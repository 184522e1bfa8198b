#include "controller/night_lifecycle.h"

#include "platform/tasks/later.h"
#include "text/l10n.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace somvale {

using namespace std::chrono_literals;

NightLifecycle::NightLifecycle(GuardSurface& surface, AppLifecycle& lifecycle, Scheduler& scheduler, Setup setup,
                               QObject* parent)
    : QObject(parent)
    , m_surface(&surface)
    , m_lifecycle(&lifecycle)
    , m_scheduler(scheduler)
    , m_setup(std::move(setup))
    , m_shownPhase(surface.phase()) {
    connect(&lifecycle, &AppLifecycle::phaseChanged, this,
            [this](LifecyclePhase, LifecyclePhase newPhase) { lifecycleChanged(newPhase); });
    connect(&surface, &GuardSurface::phaseChanged, this, &NightLifecycle::phaseChanged);
}

NightLifecycle::~NightLifecycle() {
    m_run.cancel();
    m_gone.cancel();
}

Scheduler::Duration NightLifecycle::retryDelay(int failedTries) {
    const auto index = static_cast<std::size_t>(std::max(failedTries, 1) - 1);
    return index < firstRetryDelays.size() ? firstRetryDelays[index] : laterRetryDelay;
}

bool NightLifecycle::guarding() const {
    return m_surface && m_surface->phase() == GuardPhase::guarding;
}

void NightLifecycle::launched() {
    if (m_launched || !m_setup.autoStart)
        return;
    m_launched = true;
    beginAutoStart();
}

void NightLifecycle::beginAutoStart() {
    // One automatic start at a time: a newer one replaces what an older one still had to do.
    cancelAutoStart();
    m_nightWanted = true;
    QPointer<NightLifecycle> self(this);
    later(this, [self, cancel = m_run] {
        if (self)
            runAutoStart(self, cancel);
    });
}

void NightLifecycle::cancelAutoStart() {
    m_run.cancel();
    m_run = CancelToken();
}

void NightLifecycle::phaseChanged() {
    if (!m_surface)
        return;
    const GuardPhase phase = m_surface->phase();
    const bool changed = std::exchange(m_shownPhase, phase) != phase;
    if (!changed || !m_nightWanted)
        return;
    // A night that runs, or the user's stop, ends the automatic tries.
    if (phase == GuardPhase::guarding || (phase == GuardPhase::stopped && !m_ownStop)) {
        m_nightWanted = false;
        cancelAutoStart();
    }
}

void NightLifecycle::lifecycleChanged(LifecyclePhase newPhase) {
    QPointer<NightLifecycle> self(this);
    switch (newPhase) {
    case LifecyclePhase::background:
        // A sleep ends the tries; the wake starts them over while a night is still wanted.
        cancelAutoStart();
        later(this, [self] {
            if (self)
                runLeaveForeground(self);
        });
        break;
    case LifecyclePhase::active:
        later(this, [self] {
            if (!self || !self->m_surface)
                return;
            self->m_surface->resumeLoopIfStillGuarding();
            const bool ended = std::exchange(self->m_backgroundEndedNight, false);
            if (ended)
                self->m_surface->wokeAfterSleepEndedNight(self->m_setup.autoStart);
            if (self->m_setup.autoStart && (ended || self->m_nightWanted) && !self->guarding())
                self->beginAutoStart();
        });
        break;
    case LifecyclePhase::inactive:
        break;
    }
}

QCoro::Task<> NightLifecycle::runLeaveForeground(QPointer<NightLifecycle> self) {
    if (!self || !self->m_surface)
        co_return;
    const std::int64_t began = self->m_scheduler.uptimeMilliseconds();
    if (self->guarding() || self->m_surface->alarming())
        self->m_backgroundEndedNight = true;
    try {
        auto leave = self->m_surface->leaveForegroundAsync();
        co_await leave;
    } catch (...) {
        qWarning("leaving the foreground failed");
    }
    if (!self)
        co_return;
    // The sleep goes on once the night's end is written, not merely queued; it waits no longer than
    // the sleep itself would (the system lets it go at its own limit anyway).
    const auto spent = Scheduler::Duration(self->m_scheduler.uptimeMilliseconds() - began);
    const Scheduler::Duration left = std::max(Scheduler::Duration(0), self->m_setup.sleepDelayLimit - spent);
    {
        auto written = self->recordsWrittenWithin(left);
        const bool done = co_await written;
        if (!self)
            co_return;
        if (!done)
            qWarning("the night's end was not written before the machine's sleep went ahead");
    }
    if (self->m_lifecycle)
        self->m_lifecycle->finishedBackgroundWork();
}

QCoro::Task<bool> NightLifecycle::recordsWrittenWithin(Scheduler::Duration limit) {
    // The records' queue keeps its order, so this job runs after every record asked for before it. It
    // may run on the queue's thread, and after this object is gone: it only touches shared state.
    const CancelToken written;
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_setup.afterRecords([written, done] {
        done->store(true);
        written.cancel();
    });
    const CancelToken gone = m_gone;
    const auto relay = gone.onCancel([written] { written.cancel(); });
    auto wait = m_scheduler.sleep(limit, written);
    co_await wait;
    gone.removeCallback(relay);
    co_return done->load();
}

QCoro::Task<> NightLifecycle::runAutoStart(QPointer<NightLifecycle> self, CancelToken cancel) {
    try {
        const auto goneOrCancelled = [&self, &cancel] { return !self || !self->m_surface || cancel.isCancelled(); };
        if (goneOrCancelled())
            co_return;
        Scheduler& scheduler = self->m_scheduler;
        auto first = scheduler.sleep(1200ms, cancel);
        co_await first;
        if (goneOrCancelled())
            co_return;
        if (self->guarding()) {
            self->m_ownStop = true;
            auto stop = self->m_surface->stopAsync();
            co_await stop;
            if (self)
                self->m_ownStop = false;
            if (goneOrCancelled())
                co_return;
            auto settle = scheduler.sleep(600ms, cancel);
            co_await settle;
            if (goneOrCancelled())
                co_return;
        }
        if (self->m_surface->fillMode() != FillLightMode::rearAmbient) {
            auto rear = self->m_surface->setFillModeAsync(FillLightMode::rearAmbient);
            co_await rear;
            if (goneOrCancelled())
                co_return;
        }
        self->m_surface->setTorchLevel(0.02);
        auto torch = self->m_surface->setTorchEnabledAsync(true);
        co_await torch;
        if (goneOrCancelled())
            co_return;
        auto last = scheduler.sleep(400ms, cancel);
        co_await last;
        if (goneOrCancelled())
            co_return;
        // A start pressed during the last wait is seen here.
        if (!self->guarding()) {
            auto start = self->m_surface->startAsync();
            co_await start;
        }
    } catch (...) {
        qWarning("automatic start failed");
    }
    if (!self || cancel.isCancelled())
        co_return;
    if (self->guarding()) {
        self->m_nightWanted = false;
        co_return;
    }
    auto retries = runRetries(self, cancel);
    co_await retries;
}

QCoro::Task<> NightLifecycle::runRetries(QPointer<NightLifecycle> self, CancelToken cancel) {
    // The automatic start above was the first try.
    int failed = 1;
    for (;;) {
        auto wait = self->m_scheduler.sleep(retryDelay(failed), cancel);
        const bool waited = co_await wait;
        if (!self || !self->m_surface || !waited || cancel.isCancelled())
            co_return;
        if (self->guarding()) {
            self->m_nightWanted = false;
            co_return;
        }
        // The user's own start or stop runs: it is left alone, and this try waits once more.
        if (self->m_surface->busy())
            continue;
        ++failed;
        self->m_setup.record(L10n(self->m_surface->language()).logAutoStartRetry(failed));
        try {
            auto start = self->m_surface->startAsync();
            co_await start;
        } catch (...) {
            qWarning("automatic start failed");
        }
        if (!self || cancel.isCancelled())
            co_return;
        if (self->guarding()) {
            self->m_nightWanted = false;
            co_return;
        }
    }
}

} // namespace somvale
