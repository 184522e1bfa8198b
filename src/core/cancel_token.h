#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace somvale {

// A shared cancellation flag. Copies share one state; cancel() is idempotent and thread-safe, and runs
// every registered callback once, on the cancelling thread. A default-made token is a live token.
class CancelToken {
public:
    using CallbackId = std::uint64_t;

    CancelToken();

    void cancel() const;
    [[nodiscard]] bool isCancelled() const;
    // Runs `callback` at once when already cancelled (and returns 0), otherwise on cancel().
    CallbackId onCancel(std::function<void()> callback) const;
    void removeCallback(CallbackId id) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace somvale
