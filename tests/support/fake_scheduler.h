#pragma once

#include "platform/tasks/scheduler.h"

#include <QPointer>

#include <map>
#include <mutex>

namespace somvale::test {

// Virtual time. Nothing fires until the test advances the clock; due callbacks then run in deadline
// order (ties in scheduling order), the clock standing at each one's deadline while it runs. A
// callback with a context on another thread runs there, and advance() waits for it. Between callbacks
// the calling thread's event queue is drained, so coroutines awaiting a sleep resume in order.
class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(Moment start = Moment::fromSecondsSince1970(1.7e9), std::int64_t uptimeStartMs = 1000000);

    [[nodiscard]] Moment now() const override;
    [[nodiscard]] std::int64_t uptimeMilliseconds() const override;
    TimerId schedule(Duration delay, QObject* context, std::function<void()> callback, bool repeating = false) override;
    void cancel(TimerId id) override;

    // Moves virtual time forward by `by`, firing everything due on the way, and drains events.
    void advance(Duration by);
    // Fires what is due now and drains events, without moving the clock.
    void runDue() { advance(Duration(0)); }
    // Steps the wall clock alone, forward or back (a clock change); uptime and timers run on.
    void shiftWallClock(std::chrono::microseconds by);
    // Lets `by` pass on both clocks at once with nothing due on the way: every pending timer moves as
    // much later. A long stretch of a night compressed, for rules that count hours.
    void leap(Duration by);
    [[nodiscard]] std::size_t pendingCount() const;

    // Processes the current thread's posted events a few rounds.
    static void drainEvents();

private:
    struct Entry {
        std::int64_t dueUs = 0;
        std::uint64_t sequence = 0;
        std::int64_t intervalUs = 0;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    bool fireNextDue(std::int64_t limitUs);

    mutable std::mutex m_mutex;
    std::int64_t m_elapsedUs = 0; // virtual time since start
    std::int64_t m_wallOffsetUs = 0;
    Moment m_start;
    std::int64_t m_uptimeStartMs;
    std::uint64_t m_nextSequence = 1;
    std::map<TimerId, Entry> m_entries;
};

} // namespace somvale::test
