/*
 * Holds the cancelled flag and pending callbacks in one mutex-guarded state shared by all copies
 * of a token. A callback is either stored before the flag is set, and run by cancel(), or finds it
 * set and runs in onCancel().
 */
#include "cancel_token.h"

#include <map>
#include <mutex>

namespace somvale {

struct CancelToken::State {
    std::mutex mutex;
    bool cancelled = false;
    CallbackId nextId = 1;
    std::map<CallbackId, std::function<void()>> callbacks;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    std::map<CallbackId, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        // Taken out under the lock but run after it is released: a callback may use this token
        // again, and the mutex is not recursive.
        callbacks.swap(m_state->callbacks);
    }
    for (auto& [id, callback] : callbacks)
        callback();
}

bool CancelToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

CancelToken::CallbackId CancelToken::onCancel(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            // Ids start at 1, leaving 0 to mean that nothing was registered.
            const CallbackId id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancelToken::removeCallback(CallbackId id) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

} // namespace somvale
