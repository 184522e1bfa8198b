#include "records/records_queue.h"

#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>

namespace somvale {

namespace {
std::atomic<bool> anyLeftBehind{false};
} // namespace

struct RecordsQueue::State {
    struct Entry {
        RecordWrite kind;
        std::function<void()> job;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Entry> waiting;
    Limits limits;
    QByteArray threadName;
    // The write that runs now, if any.
    std::optional<RecordWrite> running;
    bool closed = false; // finish() began: nothing more is taken
    bool stop = false;   // the worker ends once it sees this
    bool behindSaid = false;
    Unwritten dropped;
    // Where the reports go; cleared (under the mutex) before that object goes.
    RecordsQueue* owner = nullptr;

    [[nodiscard]] int counted() const {
        int n = 0;
        for (const Entry& entry : waiting)
            n += entry.kind == RecordWrite::mark ? 0 : 1;
        return n;
    }
    [[nodiscard]] int stills() const {
        int n = 0;
        for (const Entry& entry : waiting)
            n += entry.kind == RecordWrite::still ? 1 : 0;
        return n;
    }
    // Drops the oldest waiting write of `kind`; false when none waits.
    bool dropOldest(RecordWrite kind) {
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (it->kind == kind) {
                waiting.erase(it);
                (kind == RecordWrite::still ? dropped.stills : dropped.eventLines) += 1;
                return true;
            }
        }
        return false;
    }
    // With the mutex held: the report runs later on the owner's thread.
    template <typename Report> void report(Report report) {
        if (!owner)
            return;
        // A report still on its way when the owner goes is dropped with the owner's events.
        QMetaObject::invokeMethod(
            owner, [owner = owner, report] { report(*owner); }, Qt::QueuedConnection);
    }
};

RecordsQueue::RecordsQueue(const QString& name, Limits limits, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>()) {
    setObjectName(name);
    m_state->limits = limits;
    m_state->owner = this;
    // The system's limit for a thread's name is 15 bytes.
    m_state->threadName = name.toUtf8().left(15);
    m_thread = std::thread(work, m_state);
}

RecordsQueue::~RecordsQueue() {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->owner = nullptr;
    }
    finish(std::chrono::milliseconds::max());
}

void RecordsQueue::post(RecordWrite kind, std::function<void()> job) {
    State& s = *m_state;
    const std::lock_guard lock(s.mutex);
    if (s.closed)
        return;
    if (kind == RecordWrite::still && s.stills() >= s.limits.stills)
        s.dropOldest(RecordWrite::still);
    if (kind != RecordWrite::mark && s.counted() >= s.limits.waiting) {
        if (!s.dropOldest(RecordWrite::still) && !s.dropOldest(RecordWrite::eventLine) &&
            kind == RecordWrite::eventLine) {
            // Nothing older to give up (a limit of none): this one goes.
            ++s.dropped.eventLines;
            return;
        }
    }
    s.waiting.push_back({kind, std::move(job)});
    const int waiting = s.counted();
    if (!s.behindSaid && (waiting > s.limits.behind || s.dropped.any())) {
        s.behindSaid = true;
        s.report([waiting](RecordsQueue& queue) { Q_EMIT queue.fellBehind(waiting); });
    }
    s.changed.notify_all();
}

std::function<void(RecordWrite kind, std::function<void()> job)> RecordsQueue::writer() {
    return [this](RecordWrite kind, std::function<void()> job) { post(kind, std::move(job)); };
}

void RecordsQueue::work(std::shared_ptr<State> state) {
    State& s = *state;
    ::pthread_setname_np(::pthread_self(), s.threadName.constData());
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&s] { return s.stop || !s.waiting.empty(); });
        if (s.stop)
            return;
        State::Entry entry = std::move(s.waiting.front());
        s.waiting.pop_front();
        s.running = entry.kind;
        lock.unlock();
        try {
            entry.job();
        } catch (...) {
            // A write that fails is that write's loss; the ones after it still run.
        }
        entry.job = nullptr;
        lock.lock();
        s.running.reset();
        // Kept up again: what fell behind is told once, with what it cost.
        if (s.counted() == 0 && s.behindSaid) {
            const Unwritten dropped = std::exchange(s.dropped, Unwritten{});
            s.behindSaid = false;
            s.report([dropped](RecordsQueue& queue) {
                Q_EMIT queue.caughtUp(dropped.stills, dropped.eventLines);
            });
        }
        s.changed.notify_all();
    }
}

RecordsQueue::Unwritten RecordsQueue::finish(std::chrono::milliseconds limit) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.stop)
        return {};
    s.closed = true;
    const auto idle = [&s] { return s.waiting.empty() && !s.running; };
    if (limit == std::chrono::milliseconds::max())
        s.changed.wait(lock, idle);
    else
        s.changed.wait_for(lock, limit, idle);
    Unwritten left;
    for (const State::Entry& entry : s.waiting) {
        if (entry.kind == RecordWrite::still)
            ++left.stills;
        else if (entry.kind == RecordWrite::eventLine)
            ++left.eventLines;
    }
    if (s.running == RecordWrite::still)
        ++left.stills;
    else if (s.running == RecordWrite::eventLine)
        ++left.eventLines;
    const bool stuck = s.running.has_value();
    if (stuck)
        anyLeftBehind = true;
    s.waiting.clear();
    s.stop = true;
    s.changed.notify_all();
    lock.unlock();
    // Gone to its last instruction before the exit goes on, so that nothing at the exit meets a thread
    // half ended; one stuck in a write keeps its state alive by itself.
    if (m_thread.joinable()) {
        if (stuck)
            m_thread.detach();
        else
            m_thread.join();
    }
    return left;
}

QString RecordsQueue::unwrittenLine(const Unwritten& unwritten) {
    return QStringLiteral("Somvale: the disk did not keep up; ending without writing %1 event line(s) and %2 "
                          "still(s) of this night.")
        .arg(unwritten.eventLines)
        .arg(unwritten.stills);
}

bool RecordsQueue::leftBehind() {
    return anyLeftBehind;
}

} // namespace somvale
