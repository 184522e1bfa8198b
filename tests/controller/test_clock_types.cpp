// Compile-time checks: the controller's members that measure on the monotonic clock refuse a
// wall-clock Moment, and the stored circuit crosses clocks only through its explicit moves.
#include "controller/circuit_store.h"
#include "controller/guard_model.h"
#include "controller/stall_watchdog.h"
#include "core/moment.h"
#include "core/steady_moment.h"
#include "platform/files/preferences.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace somvale {
namespace {

// The stall watchdog.
static_assert(!std::is_invocable_v<decltype(&StallWatchdog::tick), StallWatchdog&, Moment, std::int64_t,
                                   GuardHealthState&>);
static_assert(!std::is_invocable_v<decltype(&StallWatchdog::markJudgment), StallWatchdog&, Moment, Moment,
                                   std::int64_t, GuardHealthState&>);
static_assert(!std::is_invocable_v<decltype(&StallWatchdog::markJudgment), StallWatchdog&, SteadyMoment,
                                   Moment, std::int64_t, GuardHealthState&>);
static_assert(std::is_invocable_v<decltype(&StallWatchdog::tick), StallWatchdog&, SteadyMoment, std::int64_t,
                                  GuardHealthState&>);
static_assert(!std::is_convertible_v<
              std::invoke_result_t<decltype(&StallWatchdog::lastJudgmentAt), const StallWatchdog&>,
              std::optional<Moment>>);

// The controller's steady read-outs.
static_assert(
    !std::is_convertible_v<std::invoke_result_t<decltype(&GuardModel::guardStartedAt), const GuardModel&>,
                           std::optional<Moment>>);
static_assert(
    !std::is_convertible_v<std::invoke_result_t<decltype(&GuardModel::ignoreUntil), const GuardModel&>,
                           std::optional<Moment>>);
static_assert(std::is_same_v<std::invoke_result_t<decltype(&GuardModel::guardStartedAt), const GuardModel&>,
                             std::optional<SteadyMoment>>);

// The circuit: the rules' state (monotonic) and the stored one (wall clock) do not pass for each other.
constexpr auto isOpen = [](const auto& state, auto now) -> decltype(CircuitStore::isOpen(state, now)) {
    return CircuitStore::isOpen(state, now);
};
static_assert(!std::is_invocable_v<decltype(isOpen), const CloudCircuitState&, Moment>);
static_assert(std::is_invocable_v<decltype(isOpen), const CloudCircuitState&, SteadyMoment>);
static_assert(
    !std::is_invocable_v<decltype(&CircuitStore::save), Preferences&, const CloudCircuitState&, Moment>);
static_assert(!std::is_convertible_v<std::invoke_result_t<decltype(&CircuitStore::load), const Preferences&>,
                                     CloudCircuitState>);
static_assert(!std::is_convertible_v<
              std::invoke_result_t<decltype(&CircuitMemory::shownAt), CircuitMemory&, ClockReading>,
              CloudCircuitState>);
static_assert(
    !std::is_invocable_v<decltype(&CircuitStore::onSteadyClock), const CloudCircuitState&, ClockReading>);

} // namespace
} // namespace somvale
