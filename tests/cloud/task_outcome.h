#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

namespace somvale::test {

// The result or the exception of one coroutine, so a test can wait for it and look at either.
template <typename T> struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The thrown error as E, or no value when it succeeded or threw something else.
    template <typename E> [[nodiscard]] std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// Starts the task now and records how it ends; the caller spins the event loop.
template <typename T> std::shared_ptr<TaskOutcome<T>> startTask(QCoro::Task<T> task) {
    auto outcome = std::make_shared<TaskOutcome<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<TaskOutcome<T>> into) -> QCoro::Task<> {
        try {
            into->value = co_await std::move(running);
        } catch (...) {
            into->error = std::current_exception();
        }
        into->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Runs the task to its end (the event loop turns meanwhile, up to 10 s of real time).
template <typename T> TaskOutcome<T> runTask(QCoro::Task<T> task) {
    auto outcome = startTask(std::move(task));
    if (!QTest::qWaitFor([&] { return outcome->done; }, 10000))
        qWarning("task did not finish within 10 s");
    return *outcome;
}

} // namespace somvale::test
