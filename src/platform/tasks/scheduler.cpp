/*
 * Gives the wall clock, the uptime and timers built on QTimer, and on top of them a sleep that a
 * token can cut short. schedule() files an entry under a new id and has the QTimer made on the
 * host's thread, so the id can be in use before the timer exists. The mutex guards the id map; the
 * entry's atomic flag lets cancel() reach a timer from another thread.
 */
#include "platform/tasks/scheduler.h"

#include "platform/tasks/resume_on_caller.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <ctime>

namespace somvale {

QCoro::Task<bool> Scheduler::sleep(Duration delay, CancelToken token) {
    if (token.isCancelled())
        co_return false;

    // Whichever of the timer and the token comes first finishes the promise; the other is dropped.
    struct Race {
        std::mutex mutex;
        QPromise<bool> promise;
        bool done = false;
        void finish(bool elapsed) {
            std::lock_guard lock(mutex);
            if (done)
                return;
            done = true;
            promise.addResult(elapsed);
            promise.finish();
        }
    };
    // Shared by both callbacks, since the losing one may still hold it after the coroutine has
    // moved on.
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<bool> future = race->promise.future();

    const TimerId timer = schedule(delay, nullptr, [race] { race->finish(true); });
    const auto callback = token.onCancel([race] { race->finish(false); });
    ResumeOnCaller<bool> finished(std::move(future));
    const bool elapsed = co_await finished;
    // Both are dropped whichever came first; cancelling a timer that has fired finds no entry and
    // does nothing.
    token.removeCallback(callback);
    cancel(timer);
    co_return elapsed;
}

// Held by the map and by the lambdas on the host's thread, so it survives removal from the map.
// `timer` is set and read on that thread.
struct SystemScheduler::Entry {
    QPointer<QObject> context;
    std::function<void()> callback;
    std::atomic<bool> cancelled{false};
    QPointer<QTimer> timer;
};

SystemScheduler::SystemScheduler(QObject* parent)
    : QObject(parent) {}

SystemScheduler::~SystemScheduler() {
    std::lock_guard lock(m_mutex);
    // Timers live on their hosts and can outlast the scheduler; their handlers check this flag
    // before they use `this`.
    for (auto& [id, entry] : m_entries)
        entry->cancelled = true;
}

Moment SystemScheduler::now() const {
    using namespace std::chrono;
    return Moment::fromMicroseconds(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

std::int64_t systemUptimeMilliseconds() {
    // For example, 12 s and 345678901 ns give 12000 + 345 = 12345.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole numbers throughout: seconds × 1000 truncated, exact at every uptime.
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::int64_t SystemScheduler::uptimeMilliseconds() const {
    return systemUptimeMilliseconds();
}

// Finds and removes in one locked step, so an id is handed out once and later callers get null.
std::shared_ptr<SystemScheduler::Entry> SystemScheduler::take(TimerId id) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return nullptr;
    auto entry = it->second;
    m_entries.erase(it);
    return entry;
}

Scheduler::TimerId SystemScheduler::schedule(Duration delay, QObject* context, std::function<void()> callback,
                                             bool repeating) {
    auto entry = std::make_shared<Entry>();
    QObject* host = context ? context : this;
    entry->context = host;
    entry->callback = std::move(callback);
    TimerId id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextId++;
        m_entries.emplace(id, entry);
    }
    const auto ms = std::max<std::int64_t>(0, delay.count());
    // The timer must be made on the host's thread; a direct call when we are already there.
    QMetaObject::invokeMethod(
        host,
        [this, entry, id, ms, repeating, host] {
            // Cancelled while this call was still queued for the host's thread: no timer is made.
            if (entry->cancelled)
                return;
            auto* timer = new QTimer(host);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setSingleShot(!repeating);
            entry->timer = timer;
            QObject::connect(timer, &QTimer::timeout, host, [this, entry, id, repeating, timer] {
                if (entry->cancelled) {
                    timer->deleteLater();
                    return;
                }
                if (!repeating) {
                    take(id);
                    // Deferred, because this handler belongs to the timer and still has the
                    // callback to run.
                    timer->deleteLater();
                }
                entry->callback();
            });
            // QTimer takes an int, so delays are capped at INT32_MAX ms, about 24.8 days, instead
            // of overflowing.
            timer->start(int(std::min<std::int64_t>(ms, INT32_MAX)));
        },
        Qt::AutoConnection);
    return id;
}

void SystemScheduler::cancel(TimerId id) {
    auto entry = take(id);
    if (!entry)
        return;
    entry->cancelled = true;
    // A null host has been destroyed, and the timer, its child, went with it.
    if (QObject* host = entry->context.data())
        QMetaObject::invokeMethod(host, [entry] {
            if (entry->timer) {
                entry->timer->stop();
                entry->timer->deleteLater();
            }
        });
}

} // namespace somvale
