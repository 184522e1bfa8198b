#pragma once

// Header-only on purpose: the controller's fakes live here without making every test link the
// controller.

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace somvale::test {

// What a fake call gives back: a value, or an error it throws.
template <typename T> class FakeOutcome {
public:
    FakeOutcome(T value)
        : m_state(std::in_place_index<0>, std::move(value)) {} // NOLINT: implicit on purpose
    template <typename E> static FakeOutcome failure(E error) {
        return FakeOutcome(std::make_exception_ptr(std::move(error)));
    }
    static FakeOutcome failure(std::exception_ptr error) { return FakeOutcome(std::move(error)); }

    [[nodiscard]] bool failed() const { return m_state.index() == 1; }
    T take() {
        if (m_state.index() == 1)
            std::rethrow_exception(std::get<1>(m_state));
        return std::move(std::get<0>(m_state));
    }

private:
    explicit FakeOutcome(std::exception_ptr error)
        : m_state(std::in_place_index<1>, std::move(error)) {}
    std::variant<T, std::exception_ptr> m_state;
};

// Outcomes a test lines up for one operation, taken in order; the fallback once they run out.
template <typename T> class FakeScript {
public:
    explicit FakeScript(T fallback)
        : m_fallback(std::move(fallback)) {}

    void push(FakeOutcome<T> outcome) { m_queue.push_back(std::move(outcome)); }
    template <typename E> void pushFailure(E error) {
        m_queue.push_back(FakeOutcome<T>::failure(std::move(error)));
    }
    void setFallback(FakeOutcome<T> fallback) { m_fallback = std::move(fallback); }
    [[nodiscard]] std::size_t queued() const { return m_queue.size(); }

    FakeOutcome<T> next() {
        if (m_queue.empty())
            return m_fallback;
        FakeOutcome<T> outcome = std::move(m_queue.front());
        m_queue.pop_front();
        return outcome;
    }

private:
    std::deque<FakeOutcome<T>> m_queue;
    FakeOutcome<T> m_fallback;
};

// A serial queue of a fake service. Calls complete in the order they were made; each completion
// resumes its caller through the event queue, never inline. While holding, calls wait until the test
// releases them (oldest first). The outcome of a call is decided when it is released. When the fake
// goes away, waiting calls are ended with their shutdown outcome (through the event queue as well).
class FakeCallQueue {
public:
    struct Entry {
        QString name;
        std::function<void()> settle;   // decide the outcome now; resumes later
        std::function<void()> shutdown; // end without the fake; resumes later
    };

    FakeCallQueue() = default;
    FakeCallQueue(const FakeCallQueue&) = delete;
    FakeCallQueue& operator=(const FakeCallQueue&) = delete;
    ~FakeCallQueue() {
        for (auto& entry : m_waiting)
            entry.shutdown();
    }

    // While true, every call waits for release().
    void setHolding(bool holding) {
        m_holding = holding;
        if (!holding)
            releaseAll();
    }
    [[nodiscard]] bool holding() const { return m_holding; }

    // Completes the oldest `count` waiting calls; false when fewer were waiting.
    bool release(int count = 1) {
        for (int i = 0; i < count; ++i) {
            if (m_waiting.empty())
                return false;
            Entry entry = std::move(m_waiting.front());
            m_waiting.pop_front();
            entry.settle();
        }
        return true;
    }
    void releaseAll() { release(static_cast<int>(m_waiting.size())); }

    [[nodiscard]] int waitingCount() const { return static_cast<int>(m_waiting.size()); }
    [[nodiscard]] QStringList waitingNames() const {
        QStringList names;
        for (const auto& entry : m_waiting)
            names.append(entry.name);
        return names;
    }

    // Ends every waiting call whose name is `name` with `end` (for a stop that fails pending stills).
    void endWaiting(const QString& name, const std::function<void(Entry&)>& end) {
        for (auto it = m_waiting.begin(); it != m_waiting.end();) {
            if (it->name == name) {
                Entry entry = std::move(*it);
                it = m_waiting.erase(it);
                end(entry);
            } else {
                ++it;
            }
        }
    }

    void submit(Entry entry) {
        // FIFO: a call waits behind held ones even when holding has been switched off meanwhile.
        m_waiting.push_back(std::move(entry));
        if (!m_holding)
            releaseAll();
    }

    // Resumes `handle` on the next event-loop turn of the application thread.
    static void post(std::coroutine_handle<> handle) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    // The awaiter of one call: `produce` gives its outcome when released, `onShutdown` when the fake
    // goes first.
    template <typename T> class Call {
    public:
        Call(FakeCallQueue& queue, QString name, std::function<FakeOutcome<T>()> produce,
             std::function<FakeOutcome<T>()> onShutdown)
            : m_queue(queue)
            , m_name(std::move(name))
            , m_produce(std::move(produce))
            , m_onShutdown(std::move(onShutdown)) {}

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            auto slot = m_slot;
            auto produce = m_produce;
            auto onShutdown = m_onShutdown;
            m_queue.submit(Entry{m_name,
                                 [slot, produce, handle] {
                                     slot->emplace(produce());
                                     post(handle);
                                 },
                                 [slot, onShutdown, handle] {
                                     slot->emplace(onShutdown());
                                     post(handle);
                                 }});
        }
        T await_resume() { return (*m_slot)->take(); }

    private:
        FakeCallQueue& m_queue;
        QString m_name;
        std::function<FakeOutcome<T>()> m_produce;
        std::function<FakeOutcome<T>()> m_onShutdown;
        std::shared_ptr<std::optional<FakeOutcome<T>>> m_slot =
            std::make_shared<std::optional<FakeOutcome<T>>>();
    };

private:
    std::deque<Entry> m_waiting;
    bool m_holding = false;
};

// A value standing in for "no result" in the queue's calls of void operations.
struct FakeNothing {};

} // namespace somvale::test
