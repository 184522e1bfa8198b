#include "platform/audio/pulse_loop.h"

#include <algorithm>
#include <poll.h>
#include <pthread.h>
#include <system_error>

namespace somvale {

namespace {

// Every loop alive, for endAll().
std::mutex livingMutex;
std::vector<PulseLoop*> living;

} // namespace

struct PulseLoop::State {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    pa_mainloop* mainloop = pa_mainloop_new(); // freed under the mutex, so a late wakeup never meets it freed
    std::vector<Job> jobs;
    bool finished = false;
    std::function<void()> ended;
    // The loop's thread only.
    bool quitAsked = false;

    // pa_mainloop_prepare() empties the wakeup pipe, so a job left between the last runJobs() and
    // then would wait for the next event: it is looked for here, after that, instead.
    static int poll(pollfd* fds, unsigned long count, int timeout, void* self) {
        auto* state = static_cast<State*>(self);
        {
            std::lock_guard lock(state->mutex);
            if (!state->jobs.empty())
                timeout = 0;
        }
        return ::poll(fds, count, timeout);
    }

    void runJobs() {
        std::vector<Job> due;
        {
            std::lock_guard lock(mutex);
            due.swap(jobs);
        }
        for (Job& job : due)
            job(pa_mainloop_get_api(mainloop));
    }

    void run() {
        bool failed = false;
        while (true) {
            runJobs();
            if (quitAsked)
                break;
            if (pa_mainloop_prepare(mainloop, -1) < 0 || pa_mainloop_poll(mainloop) < 0 ||
                pa_mainloop_dispatch(mainloop) < 0) {
                failed = true;
                break;
            }
        }
        {
            std::lock_guard lock(mutex);
            jobs.clear();
            finished = true; // from here on, posted jobs are dropped
        }
        // The clients let go of their connections while the loop still exists.
        if (failed && ended)
            ended();
        std::lock_guard lock(mutex);
        pa_mainloop_free(mainloop);
        mainloop = nullptr;
        finishedChanged.notify_all();
    }
};

PulseLoop::PulseLoop(const char* threadName, std::function<void()> ended)
    : m_state(std::make_shared<State>()) {
    m_state->ended = std::move(ended);
    if (!m_state->mainloop)
        return;
    pa_mainloop_set_poll_func(m_state->mainloop, &State::poll, m_state.get());
    try {
        m_thread = std::thread([state = m_state] { state->run(); });
        pthread_setname_np(m_thread.native_handle(), threadName);
    } catch (const std::system_error&) {
    }
    const std::lock_guard lock(livingMutex);
    living.push_back(this);
}

PulseLoop::~PulseLoop() {
    {
        const std::lock_guard lock(livingMutex);
        living.erase(std::remove(living.begin(), living.end(), this), living.end());
    }
    (void)end();
}

bool PulseLoop::endAll() {
    // Held throughout: a loop destroyed meanwhile waits, and then finds its thread ended.
    const std::lock_guard lock(livingMutex);
    bool allEnded = true;
    for (PulseLoop* loop : living)
        allEnded = loop->end() && allEnded;
    return allEnded;
}

bool PulseLoop::end() {
    if (!m_thread.joinable())
        return true;
    post([state = m_state.get()](pa_mainloop_api*) { state->quitAsked = true; });
    std::unique_lock lock(m_state->mutex);
    const bool ended = m_state->finishedChanged.wait_for(
        lock, closeLimit, [this] { return m_state->finished && !m_state->mainloop; });
    lock.unlock();
    // A thread that does not end in time keeps its state alive by itself and is left to it.
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
    return ended;
}

bool PulseLoop::isRunning() const {
    if (!m_thread.joinable())
        return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->finished;
}

bool PulseLoop::post(Job job) {
    std::lock_guard lock(m_state->mutex);
    if (m_state->finished || !m_state->mainloop)
        return false;
    m_state->jobs.push_back(std::move(job));
    pa_mainloop_wakeup(m_state->mainloop);
    return true;
}

} // namespace somvale
