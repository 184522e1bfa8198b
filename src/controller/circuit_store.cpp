#include "controller/circuit_store.h"

#include "platform/preferences.h"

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

CloudCircuitState load(const Preferences& preferences) {
    CloudCircuitState state;
    state.consecutiveFailures = std::max<std::int64_t>(0, preferences.intValue(failsKey).value_or(0));
    state.openUntil = readTime(preferences, openUntilKey);
    state.lastProbe = readTime(preferences, lastProbeKey);
    return state;
}

bool isOpen(const CloudCircuitState& state, Moment now) {
    return now < state.openUntil;
}

Flip save(Preferences& preferences, const CloudCircuitState& state, Moment now) {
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
