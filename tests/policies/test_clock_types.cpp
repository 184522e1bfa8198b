// Compile-time checks: every rule that measures on the monotonic clock refuses a wall-clock Moment,
// so a wall time given where a steady one is meant does not build.
#include "core/moment.h"
#include "core/steady_moment.h"
#include "policies/cloud_circuit_policy.h"
#include "policies/continuous_wear_policy.h"
#include "policies/guard_health_policy.h"
#include "policies/monitor_clock.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace somvale {
namespace {

// Asks whether a field of type Member can be assigned a Value, implicit conversions included.
// Member& makes the left side an lvalue, as a real field is, so the answer matches what an
// ordinary assignment would do.
template <typename Member, typename Value> constexpr bool takes = std::is_assignable_v<Member&, Value>;

// The readings of a run.
static_assert(std::is_same_v<decltype(MonitorClock::steadyMoment(0)), SteadyMoment>);
// These two checks work as a pair: neither reading accepts the other clock's type, so swapping the
// two fields in an assignment fails to build.
static_assert(!takes<decltype(ClockReading::steady), Moment>);
static_assert(!takes<decltype(ClockReading::wall), SteadyMoment>);
static_assert(!std::is_invocable_v<decltype(&MonitorClock::milliseconds), Moment, Moment>);
// The positive check gives the negative one its meaning. If milliseconds became a non-static
// member or took other parameters, the refusal above would still hold, but for the wrong reason,
// and this line would fail.
static_assert(std::is_invocable_v<decltype(&MonitorClock::milliseconds), SteadyMoment, SteadyMoment>);

// Guard health.
static_assert(
    !std::is_invocable_v<decltype(&GuardHealthPolicy::onJudgmentFailure), const GuardHealthState&, Moment>);
// Both times are wall times here. The next check makes only the second one wrong, so each
// parameter can't rely on the other to cause the refusal.
static_assert(
    !std::is_invocable_v<decltype(&GuardHealthPolicy::stalled), std::optional<Moment>, Moment, std::int64_t>);
static_assert(!std::is_invocable_v<decltype(&GuardHealthPolicy::stalled), std::optional<SteadyMoment>, Moment,
                                   std::int64_t>);
static_assert(std::is_invocable_v<decltype(&GuardHealthPolicy::stalled), std::optional<SteadyMoment>,
                                  SteadyMoment, std::int64_t>);
// Looks at the element type, since failure times enter the list one by one.
static_assert(!std::is_convertible_v<Moment, decltype(GuardHealthState::failureTimes)::value_type>);

// The cloud circuit.
static_assert(!std::is_invocable_v<decltype(&CloudCircuitPolicy::action), const CloudCircuitState&, Moment>);
static_assert(
    !std::is_invocable_v<decltype(&CloudCircuitPolicy::onFailure), const CloudCircuitState&, Moment>);
static_assert(
    !std::is_invocable_v<decltype(&CloudCircuitPolicy::noteProbe), const CloudCircuitState&, Moment>);
static_assert(
    std::is_invocable_v<decltype(&CloudCircuitPolicy::action), const CloudCircuitState&, SteadyMoment>);
static_assert(!takes<decltype(CloudCircuitState::openUntil), Moment>);
static_assert(!takes<decltype(CloudCircuitState::lastProbe), Moment>);

// Continuous wear, and the rules its self-check runs.
using WallRule = ContinuousWearPolicy::Outcome (*)(const ContinuousWearState&, FrameVote, bool, Moment);
static_assert(!std::is_invocable_v<decltype(&ContinuousWearPolicy::observe), const ContinuousWearState&,
                                   FrameVote, bool, Moment>);
static_assert(std::is_invocable_v<decltype(&ContinuousWearPolicy::observe), const ContinuousWearState&,
                                  FrameVote, bool, SteadyMoment>);
// WallRule matches the rules accepted by the self-check except for its last parameter, so the time
// type alone decides the refusal.
static_assert(!std::is_constructible_v<ContinuousWearPolicy::Rule, WallRule>);
static_assert(!takes<decltype(ContinuousWearState::startedAt), Moment>);

} // namespace
} // namespace somvale
