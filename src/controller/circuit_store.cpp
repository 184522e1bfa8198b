/*
 * Keeps the cloud circuit in two forms: on the wall clock in the preferences and on the steady
 * clock in memory. CircuitMemory loads the stored form at first use, converts it with
 * onSteadyClock(), and from then on judges open or closed by the steady clock. Each save converts
 * back with onWallClock() and writes the result to the preferences.
 */
#include "controller/circuit_store.h"

#include "platform/files/preferences.h"

#include <algorithm>

namespace somvale::CircuitStore {

namespace {

// A stored time; a missing value is 0 (1970). An integer written by other means is taken as well.
Moment readTime(const Preferences& preferences, QLatin1StringView key) {
    if (const auto seconds = preferences.doubleValue(key))
        return Moment::fromSecondsSince1970(*seconds);
    if (const auto seconds = preferences.intValue(key))
        return Moment::fromSecondsSince1970(static_cast<double>(*seconds));
    return Moment::fromSecondsSince1970(0);
}

} // namespace

StoredCircuitState load(const Preferences& preferences) {
    StoredCircuitState state;
    state.consecutiveFailures = std::max<std::int64_t>(0, preferences.intValue(failsKey).value_or(0));
    state.openUntil = readTime(preferences, openUntilKey);
    state.lastProbe = readTime(preferences, lastProbeKey);
    return state;
}

bool isOpen(const StoredCircuitState& state, Moment now) {
    return now < state.openUntil;
}

bool isOpen(const CloudCircuitState& state, SteadyMoment now) {
    return now < state.openUntil;
}

namespace {

// A stored time this early was never a real opening or probe.
constexpr Moment neverAfter = Moment::fromMicroseconds(0);

// `time` moved onto the wall clock: the same distance from the reading on the wall clock.
Moment moved(SteadyMoment time, ClockReading now) {
    // The distant past is a marker for "never", not a point in time. Moving it by distance would
    // turn it into an ordinary time that later checks no longer recognise.
    if (time == SteadyMoment::distantPast())
        return Moment::distantPast();
    return MonitorClock::wallFromSteady(time, now);
}

} // namespace

CloudCircuitState onSteadyClock(const StoredCircuitState& stored, ClockReading now) {
    CloudCircuitState state{stored.consecutiveFailures};
    state.openUntil = stored.openUntil <= neverAfter ? SteadyMoment::distantPast()
                                                     : MonitorClock::steadyFromWall(stored.openUntil, now);
    state.lastProbe = stored.lastProbe <= neverAfter ? SteadyMoment::distantPast()
                                                     : MonitorClock::steadyFromWall(stored.lastProbe, now);
    // Both limits are checked after the conversion, on steady times. An opening 40 seconds ahead
    // on the wall clock is kept 40 seconds ahead, unless that exceeds localFirst; then it becomes
    // now, which isOpen() already counts as closed.
    if (state.openUntil.secondsSince(now.steady) > CloudCircuitPolicy::localFirst)
        state.openUntil = now.steady;
    if (state.lastProbe > now.steady)
        state.lastProbe = now.steady;
    return state;
}

StoredCircuitState onWallClock(const CloudCircuitState& steady, ClockReading now) {
    StoredCircuitState state{steady.consecutiveFailures};
    state.openUntil = moved(steady.openUntil, now);
    state.lastProbe = moved(steady.lastProbe, now);
    return state;
}

Flip save(Preferences& preferences, const StoredCircuitState& state, Moment now) {
    // Must be read before the writes below, or the new state would be compared with itself and no
    // flip would ever be seen.
    const bool wasOpen = isOpen(load(preferences), now);
    preferences.setInt(failsKey, state.consecutiveFailures);
    preferences.setDouble(openUntilKey, state.openUntil.secondsSince1970());
    preferences.setDouble(lastProbeKey, state.lastProbe.secondsSince1970());
    const bool open = isOpen(state, now);
    if (wasOpen == open)
        return Flip::none;
    return open ? Flip::opened : Flip::closed;
}

} // namespace somvale::CircuitStore

namespace somvale {

CloudCircuitState CircuitMemory::load(ClockReading now) {
    // `now` matters only on the first call; later calls return the kept state unchanged.
    if (!m_state)
        m_state = CircuitStore::onSteadyClock(CircuitStore::load(m_preferences), now);
    return *m_state;
}

CircuitStore::Flip CircuitMemory::save(const CloudCircuitState& state, ClockReading now) {
    // load() also covers a save that comes first, by fetching the stored state to compare with.
    const bool wasOpen = CircuitStore::isOpen(load(now), now.steady);
    m_state = state;
    // The flip this returns is ignored: it is judged on the wall clock, which may have been
    // changed since the last save.
    CircuitStore::save(m_preferences, CircuitStore::onWallClock(state, now), now.wall);
    const bool open = CircuitStore::isOpen(state, now.steady);
    if (wasOpen == open)
        return CircuitStore::Flip::none;
    return open ? CircuitStore::Flip::opened : CircuitStore::Flip::closed;
}

StoredCircuitState CircuitMemory::shownAt(ClockReading now) {
    return CircuitStore::onWallClock(load(now), now);
}

} // namespace somvale
