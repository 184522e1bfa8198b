#pragma once

#include "core/cancel_token.h"
#include "core/moment.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace somvale {

// The system's uptime (CLOCK_MONOTONIC: unaffected by wall-clock changes) in whole milliseconds,
// truncated. The program's one reading of that clock; SystemScheduler and MonitorClock both give it.
[[nodiscard]] std::int64_t systemUptimeMilliseconds();

// The clocks and timers of the program. Everything that waits or reads the time goes through one of
// these, so that a test can run a whole night in virtual time (see tests/support/fake_scheduler.h).
class Scheduler {
public:
    using TimerId = std::uint64_t;
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler() = default;

    // Wall-clock time.
    [[nodiscard]] virtual Moment now() const = 0;
    // Monotonic time since the system started (awake time), truncated to whole milliseconds.
    [[nodiscard]] virtual std::int64_t uptimeMilliseconds() const = 0;

    // Runs `callback` after `delay` (and then every `delay` when `repeating`), on `context`'s thread.
    // A null context lets the callback run on any thread. A destroyed context cancels the timer.
    virtual TimerId schedule(Duration delay, QObject* context, std::function<void()> callback,
                             bool repeating = false) = 0;
    // Idempotent; after it returns on the callback's own thread the callback never runs again.
    virtual void cancel(TimerId id) = 0;

    // Waits `delay`; gives true when it elapsed and false as soon as `token` is cancelled (at once
    // when it already is). The caller resumes on its own thread through the event queue.
    QCoro::Task<bool> sleep(Duration delay, CancelToken token = {});
};

// The real clocks, with QTimer (precise) on the context's thread.
class SystemScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit SystemScheduler(QObject* parent = nullptr);
    ~SystemScheduler() override;

    [[nodiscard]] Moment now() const override;
    [[nodiscard]] std::int64_t uptimeMilliseconds() const override;
    TimerId schedule(Duration delay, QObject* context, std::function<void()> callback,
                     bool repeating) override;
    void cancel(TimerId id) override;

private:
    struct Entry;
    std::shared_ptr<Entry> take(TimerId id);

    mutable std::mutex m_mutex;
    TimerId m_nextId = 1;
    std::map<TimerId, std::shared_ptr<Entry>> m_entries;
};

} // namespace somvale
