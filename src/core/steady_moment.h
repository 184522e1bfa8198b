#pragma once

#include "core/moment.h"
#include "core/saturating.h"

#include <compare>
#include <cstdint>

namespace somvale {

// A reading of the monotonic clock (which a clock change never moves) as whole microseconds since the
// system started. Only the distance between two readings means anything, so it is never shown or
// stored, and it neither converts to nor compares with a Moment of the wall clock: a wall time given
// where a steady one is meant does not compile. Its arithmetic saturates as Moment's does (it keeps
// its count in one, privately).
class SteadyMoment {
public:
    constexpr SteadyMoment() = default;

    static constexpr SteadyMoment fromUptimeMilliseconds(std::int64_t ms) {
        return SteadyMoment(Moment::fromMilliseconds(ms));
    }
    // Readings earlier and later than any real one, by as far as Moment's from 1970.
    static constexpr SteadyMoment distantPast() { return SteadyMoment(Moment::distantPast()); }
    static constexpr SteadyMoment distantFuture() { return SteadyMoment(Moment::distantFuture()); }

    // this − earlier, in seconds.
    [[nodiscard]] double secondsSince(SteadyMoment earlier) const {
        return m_count.secondsSince(earlier.m_count);
    }
    // this − earlier, in whole microseconds, clamped to the 64-bit range.
    [[nodiscard]] std::int64_t microsecondsSince(SteadyMoment earlier) const {
        return saturatingSubtract(m_count.microsecondsSince1970(), earlier.m_count.microsecondsSince1970());
    }
    [[nodiscard]] SteadyMoment addingSeconds(double seconds) const {
        return SteadyMoment(m_count.addingSeconds(seconds));
    }
    [[nodiscard]] SteadyMoment addingMicroseconds(std::int64_t us) const {
        return SteadyMoment(m_count.addingMicroseconds(us));
    }

    friend constexpr auto operator<=>(SteadyMoment, SteadyMoment) = default;
    friend constexpr bool operator==(SteadyMoment, SteadyMoment) = default;

private:
    constexpr explicit SteadyMoment(Moment count)
        : m_count(count) {}

    Moment m_count;
};

} // namespace somvale
