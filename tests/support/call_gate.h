#pragma once

#include <QObject>

#include <coroutine>
#include <utility>
#include <vector>

namespace somvale::test {

// Where a fake's asynchronous call waits before it answers. An open gate lets the caller through on the
// next turn of its thread's event loop (never inline); a held gate keeps every caller until release().
// A fake reads its answer after the gate, so a test can change the answer while calls are held.
class CallGate {
public:
    CallGate() = default;
    CallGate(const CallGate&) = delete;
    CallGate& operator=(const CallGate&) = delete;
    ~CallGate() {
        // Callers still held are never resumed; their frames stay with their tasks.
        for (auto& waiter : m_waiting)
            delete waiter.context;
    }

    void hold() { m_holding = true; }
    // Opens the gate and lets every held caller through, in the order they arrived.
    void release() {
        m_holding = false;
        auto waiting = std::exchange(m_waiting, {});
        for (auto& waiter : waiting)
            resumeLater(waiter);
    }
    [[nodiscard]] bool isHolding() const { return m_holding; }
    [[nodiscard]] int waitingCount() const { return static_cast<int>(m_waiting.size()); }

    class Passage {
    public:
        explicit Passage(CallGate& gate)
            : m_gate(gate) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> caller) {
            // The context object lives on the caller's thread, so the resumption is queued there.
            Waiter waiter{caller, new QObject()};
            if (m_gate.m_holding)
                m_gate.m_waiting.push_back(waiter);
            else
                resumeLater(waiter);
        }
        void await_resume() const noexcept {}

    private:
        CallGate& m_gate;
    };

    // co_await a named Passage: `auto passage = gate.pass(); co_await passage;`
    [[nodiscard]] Passage pass() { return Passage(*this); }

private:
    struct Waiter {
        std::coroutine_handle<> caller;
        QObject* context = nullptr;
    };

    static void resumeLater(Waiter waiter) {
        QMetaObject::invokeMethod(
            waiter.context,
            [waiter]() {
                waiter.context->deleteLater();
                waiter.caller.resume();
            },
            Qt::QueuedConnection);
    }

    bool m_holding = false;
    std::vector<Waiter> m_waiting;
};

} // namespace somvale::test
