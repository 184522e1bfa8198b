/*
 * Keeps a virtual clock in microseconds and a table of pending timers, and runs callbacks only
 * from advance(). That method fixes a limit, then calls fireNextDue() until no entry is due by it;
 * each call takes one entry, moves the clock to its deadline, runs it and drains events, so work
 * scheduled inside the limit still fires in the same advance. m_mutex guards clock and table and
 * is released before a callback runs, so callbacks may call schedule(), cancel() or now().
 */
#include "fake_scheduler.h"

#include <QCoreApplication>
#include <QThread>

namespace somvale::test {

FakeScheduler::FakeScheduler(Moment start, std::int64_t uptimeStartMs) : m_start(start), m_uptimeStartMs(uptimeStartMs)
{
}

Moment FakeScheduler::now() const
{
    std::lock_guard lock(m_mutex);
    return m_start.addingMicroseconds(m_elapsedUs + m_wallOffsetUs);
}

std::int64_t FakeScheduler::uptimeMilliseconds() const
{
    std::lock_guard lock(m_mutex);
    return m_uptimeStartMs + m_elapsedUs / 1000;
}

Scheduler::TimerId FakeScheduler::schedule(Duration delay, QObject* context, std::function<void()> callback,
                                           bool repeating)
{
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextSequence++;
    Entry entry;
    const std::int64_t delayUs = std::max<std::int64_t>(0, delay.count()) * 1000;
    entry.dueUs = m_elapsedUs + delayUs;
    entry.sequence = id;
    // A repeating timer steps by at least 1 ms: with a zero interval it would stay due at the same
    // moment and advance() would never finish.
    entry.intervalUs = repeating ? std::max<std::int64_t>(1000, delayUs) : 0;
    entry.hasContext = context != nullptr;
    entry.context = context;
    entry.callback = std::move(callback);
    m_entries.emplace(id, std::move(entry));
    return id;
}

void FakeScheduler::cancel(TimerId id)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(id);
}

std::size_t FakeScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void FakeScheduler::shiftWallClock(std::chrono::microseconds by)
{
    std::lock_guard lock(m_mutex);
    m_wallOffsetUs += by.count();
}

void FakeScheduler::leap(Duration by)
{
    std::lock_guard lock(m_mutex);
    const std::int64_t us = std::max<std::int64_t>(0, by.count()) * 1000;
    m_elapsedUs += us;
    // Deadlines move with the clock, so a timer 5 ms away is still 5 ms away afterwards.
    for (auto& [id, entry] : m_entries)
        entry.dueUs += us;
}

void FakeScheduler::drainEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool FakeScheduler::fireNextDue(std::int64_t limitUs)
{
    std::function<void()> callback;
    QPointer<QObject> context;
    bool hasContext = false;
    {
        std::lock_guard lock(m_mutex);
        auto best = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.dueUs > limitUs)
                continue;
            if (best == m_entries.end() || it->second.dueUs < best->second.dueUs
                || (it->second.dueUs == best->second.dueUs && it->second.sequence < best->second.sequence))
                best = it;
        }
        if (best == m_entries.end())
            return false;
        m_elapsedUs = std::max(m_elapsedUs, best->second.dueUs);
        callback = best->second.callback;
        context = best->second.context;
        hasContext = best->second.hasContext;
        if (best->second.intervalUs > 0) {
            best->second.dueUs += best->second.intervalUs;
            // A fresh sequence puts the repeat behind timers already scheduled for the same
            // deadline; the map key stays, so cancel() still finds it.
            best->second.sequence = m_nextSequence++;
        } else {
            m_entries.erase(best);
        }
    }
    if (hasContext && !context)
        return true; // its context is gone: the timer died with it
    // A blocking queued call to the current thread would deadlock, hence the direct call. Another
    // thread must be processing events, or this waits for ever.
    if (!hasContext || context->thread() == QThread::currentThread())
        callback();
    else
        QMetaObject::invokeMethod(context, callback, Qt::BlockingQueuedConnection);
    drainEvents();
    return true;
}

void FakeScheduler::advance(Duration by)
{
    drainEvents();
    std::int64_t limit = 0;
    {
        std::lock_guard lock(m_mutex);
        limit = m_elapsedUs + by.count() * 1000;
    }
    // With a 100 ms repeating timer set at 0, advancing by 250 ms fires at 100 and 200 and leaves
    // 300 pending.
    while (fireNextDue(limit)) {
    }
    {
        std::lock_guard lock(m_mutex);
        m_elapsedUs = std::max(m_elapsedUs, limit);
    }
    drainEvents();
}

} // namespace somvale::test
