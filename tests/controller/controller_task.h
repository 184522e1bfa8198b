#pragma once

#include "support/fake_scheduler.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace somvale::test {

// How one started coroutine ended, for tasks with or without a result.
template <typename T> struct ControllerTaskOutcome {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value; // true for a finished void task
    std::exception_ptr error;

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

template <typename T>
QCoro::Task<> watchTask(QCoro::Task<T> running, std::shared_ptr<ControllerTaskOutcome<T>> into) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await running;
            into->value = true;
        } else {
            into->value = co_await running;
        }
    } catch (...) {
        into->error = std::current_exception();
    }
    into->done = true;
}

// Starts the task now and records how it ends; the test drains the event queue.
template <typename T> std::shared_ptr<ControllerTaskOutcome<T>> startTask(QCoro::Task<T> task) {
    auto outcome = std::make_shared<ControllerTaskOutcome<T>>();
    watchTask<T>(std::move(task), outcome);
    return outcome;
}

// Starts the task and drains the event queue (no real waiting: everything here is virtual).
template <typename T> ControllerTaskOutcome<T> runTask(QCoro::Task<T> task) {
    auto outcome = startTask(std::move(task));
    for (int i = 0; i < 20 && !outcome->done; ++i)
        FakeScheduler::drainEvents();
    return *outcome;
}

} // namespace somvale::test
