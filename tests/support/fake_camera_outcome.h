#pragma once

#include "devices/capture_error.h"

#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>

namespace somvale::test {

// Runs a service operation to its end in the background and keeps what it gave: the value, the
// CaptureError, and the thread it resumed on. The test waits for it with wait(); the other readers
// are for after that.
template <typename T> class Outcome {
public:
    explicit Outcome(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
        , m_runner(run(std::move(task), m_state))
    {
    }

    [[nodiscard]] bool wait(int milliseconds = 5000) const
    {
        return QTest::qWaitFor([this] { return m_state->done.load(); }, milliseconds);
    }
    [[nodiscard]] bool isDone() const { return m_state->done.load(); }
    [[nodiscard]] bool succeeded() const { return m_state->done && !m_state->error && !m_state->otherError; }
    [[nodiscard]] std::optional<CaptureError::Kind> error() const
    {
        return m_state->error ? std::optional(m_state->error->kind()) : std::nullopt;
    }
    [[nodiscard]] const std::optional<CaptureError>& captureError() const { return m_state->error; }
    [[nodiscard]] QThread* resumedOn() const { return m_state->thread; }
    template <typename U = T> [[nodiscard]] const U& value() const { return *m_state->value; }

private:
    struct Empty {};
    using Stored = std::conditional_t<std::is_void_v<T>, Empty, T>;
    struct State {
        std::atomic<bool> done = false; // read by a waiting test on another thread
        std::optional<Stored> value;
        std::optional<CaptureError> error;
        bool otherError = false;
        QThread* thread = nullptr;
    };

    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                state->value = Empty{};
            } else {
                state->value = co_await std::move(task);
            }
        } catch (const CaptureError& error) {
            state->error = error;
        } catch (...) {
            state->otherError = true;
        }
        state->thread = QThread::currentThread();
        state->done = true;
    }

    std::shared_ptr<State> m_state;
    QCoro::Task<> m_runner;
};

// Waits for an operation that must succeed and gives its value; a failure fails the running test.
template <typename T> T finish(QCoro::Task<T> task)
{
    Outcome<T> outcome(std::move(task));
    if (!outcome.wait())
        QTest::qFail("a camera operation did not finish", __FILE__, __LINE__);
    else if (!outcome.succeeded())
        QTest::qFail(outcome.captureError() ? outcome.captureError()->what() : "a camera operation failed",
                     __FILE__, __LINE__);
    if constexpr (!std::is_void_v<T>)
        return outcome.succeeded() ? outcome.value() : T{};
}

} // namespace somvale::test
