/*
 * Measures how long a mask has been worn and reminds once per episode. observe is a pure step: it
 * takes the state and a vote and returns the next state with an effect, so the caller must store
 * the state before the next vote. Time is compared only when a mask-on vote arrives; no timer runs
 * in between. selfCheckFailure drives a rule of the same shape through a chain of cases, and
 * selfCheck turns the first failure into a program stop.
 */
#include "continuous_wear_policy.h"

#include <QtGlobal>

namespace somvale::ContinuousWearPolicy {

Outcome observe(const ContinuousWearState& state, FrameVote vote, bool armed, SteadyMoment now) {
    // No vote starts, extends or clears an episode while the alarm is not armed.
    if (!armed)
        return {state, Effect::none()};
    switch (vote) {
    case FrameVote::maskOff:
    case FrameVote::noPerson:
        // The fresh state drops the start time and the reminded flag together, so the next mask-on
        // vote opens an episode that can remind again.
        return {ContinuousWearState(), Effect::none()};
    case FrameVote::uncertain:
        // Neither starts nor breaks an episode; past 12 hours the next mask-on vote reminds.
        return {state, Effect::none()};
    case FrameVote::maskOn:
        break;
    }
    ContinuousWearState next = state;
    if (!next.startedAt) {
        next.startedAt = now;
        next.reminded = false;
    }
    // Once reminded, the state passes through unchanged until a mask-off or no-person vote clears
    // it.
    if (next.reminded)
        return {next, Effect::none()};
    // A clock set back gives a negative time worn, which simply does not reach the threshold.
    const double worn = now.secondsSince(*next.startedAt);
    // 43199 s gives no reminder, 43200 s does. The reported time is the real one, so it can lie
    // above the threshold when votes were sparse or uncertain.
    if (worn >= remindAfter) {
        next.reminded = true;
        return {next, Effect::remind(worn)};
    }
    return {next, Effect::none()};
}

std::optional<SelfCheckFailure> selfCheckFailure(const Rule& rule) {
    // All case times are offsets from this fixed reading, so the check never depends on a clock.
    const SteadyMoment b = SteadyMoment::fromUptimeMilliseconds(1'700'000'000'000);
    const auto at = [b](double seconds) { return b.addingSeconds(seconds); };
    const ContinuousWearState empty;
    const auto fail = [](const char* message) { return SelfCheckFailure{message, true}; };
    const auto fatal = [](const char* message) { return SelfCheckFailure{message, false}; };

    Outcome r = rule(empty, FrameVote::maskOn, false, b);
    if (r.state.startedAt || r.effect != Effect::none())
        return fail("settle must not start wear");

    // Most cases feed on the state the previous one returned, so their order matters: moving or
    // removing one changes what the later ones test.
    r = rule(r.state, FrameVote::maskOn, true, b);
    if (r.state.startedAt != b || r.effect != Effect::none() || r.state.reminded)
        return fail("first on starts");

    r = rule(r.state, FrameVote::maskOn, true, at(43199));
    if (r.effect != Effect::none() || r.state.reminded)
        return fail("just under 12h");

    r = rule(r.state, FrameVote::maskOn, true, at(remindAfter));
    if (!r.effect.isRemind())
        return fatal("12h should remind");
    // wornFor holds a value here, since the test above has already returned for any other effect.
    // The negated range also fails a NaN.
    if (!(*r.effect.wornFor() >= remindAfter && *r.effect.wornFor() < remindAfter + 1) || !r.state.reminded)
        return fail("remind once");

    r = rule(r.state, FrameVote::maskOn, true, at(remindAfter + 30));
    if (r.effect != Effect::none() || !r.state.reminded || r.state.startedAt != b)
        return fail("no repeat");

    r = rule(r.state, FrameVote::uncertain, true, at(remindAfter + 60));
    if (r.effect != Effect::none() || r.state.startedAt != b)
        return fail("uncertain keeps episode");

    r = rule(r.state, FrameVote::maskOff, true, at(remindAfter + 90));
    if (r.state != empty || r.effect != Effect::none())
        return fail("off clears");

    // Opens a new episode first; on the cleared state the no-person case would prove nothing.
    r = rule(r.state, FrameVote::maskOn, true, at(remindAfter));
    r = rule(r.state, FrameVote::noPerson, true, at(remindAfter + 10));
    if (r.state.startedAt)
        return fail("no person clears");

    r = rule(empty, FrameVote::uncertain, true, b);
    if (r.state.startedAt)
        return fail("uncertain does not start");

    // A hand-built episode, running since b and not yet reminded, which the next two cases carry
    // on.
    r = rule(ContinuousWearState{b, false}, FrameVote::maskOff, false, at(remindAfter));
    if (r.state.startedAt != b)
        return fail("unarmed vote does not clear");

    r = rule(r.state, FrameVote::uncertain, true, at(remindAfter));
    if (r.effect != Effect::none() || r.state.reminded)
        return fail("uncertain past 12h does not alert");

    // The uncertain vote left the episode pending, so this vote reminds with 43208 s worn.
    r = rule(r.state, FrameVote::maskOn, true, at(remindAfter + 8));
    if (!r.effect.isRemind())
        return fatal("next mask-on after 12h alerts");
    if (!r.state.reminded || r.state.startedAt != b)
        return fail("same episode");

    return std::nullopt;
}

void selfCheck(const Rule& rule) {
    if (const std::optional<SelfCheckFailure> failure = selfCheckFailure(rule)) {
        // qFatal stops the program in release builds too, unlike assert.
        if (failure->precondition)
            qFatal("Precondition failed: %s", failure->message);
        // Reached only for the two cases where a due reminder did not come, because qFatal does
        // not return.
        qFatal("Fatal error: %s", failure->message);
    }
}

} // namespace somvale::ContinuousWearPolicy
