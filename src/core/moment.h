#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <compare>
#include <cstdint>

namespace somvale {

// A point in time as whole microseconds since 1970-01-01T00:00:00Z. Microseconds keep sub-millisecond
// boundaries exact; every arithmetic step saturates, so the distant past and future never overflow.
class Moment {
public:
    constexpr Moment() = default;

    static constexpr Moment fromMicroseconds(std::int64_t us) { return Moment(us); }
    static constexpr Moment fromMilliseconds(std::int64_t ms) { return Moment(saturatingMultiply(ms, 1000)); }
    // Clamps to the representable range; NaN gives the epoch.
    [[nodiscard]] static Moment fromSecondsSince1970(double seconds);
    [[nodiscard]] static Moment fromDateTime(const QDateTime& dateTime);

    // 0001-01-01T00:00:00Z, earlier than any real time.
    static constexpr Moment distantPast() { return Moment(-62135596800LL * 1000000LL); }
    // 4001-01-01T00:00:00Z, later than any real time.
    static constexpr Moment distantFuture() { return Moment(64092211200LL * 1000000LL); }

    [[nodiscard]] constexpr std::int64_t microsecondsSince1970() const { return m_us; }
    [[nodiscard]] std::int64_t millisecondsSince1970() const;
    [[nodiscard]] double secondsSince1970() const { return static_cast<double>(m_us) / 1e6; }
    // this − earlier, in seconds.
    [[nodiscard]] double secondsSince(Moment earlier) const;
    [[nodiscard]] Moment addingSeconds(double seconds) const;
    [[nodiscard]] Moment addingMicroseconds(std::int64_t us) const;
    [[nodiscard]] QDateTime toDateTime() const; // UTC, millisecond precision

    friend constexpr auto operator<=>(Moment, Moment) = default;
    friend constexpr bool operator==(Moment, Moment) = default;

private:
    constexpr explicit Moment(std::int64_t us) : m_us(us) {}
    static constexpr std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b)
    {
        std::int64_t r = 0;
        if (__builtin_mul_overflow(a, b, &r))
            return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
        return r;
    }

    std::int64_t m_us = 0;
};

} // namespace somvale
