#include "moment.h"

#include "saturating.h"

#include <cmath>

namespace somvale {

Moment Moment::fromSecondsSince1970(double seconds)
{
    if (std::isnan(seconds))
        return Moment();
    return Moment(saturatingInt64(seconds * 1e6));
}

Moment Moment::fromDateTime(const QDateTime& dateTime)
{
    return fromMilliseconds(dateTime.toMSecsSinceEpoch());
}

std::int64_t Moment::millisecondsSince1970() const
{
    // Floor division, so that times before 1970 round towards the past like the microseconds do.
    std::int64_t q = m_us / 1000;
    if (m_us % 1000 < 0)
        --q;
    return q;
}

double Moment::secondsSince(Moment earlier) const
{
    // Subtract in integers first: the difference of two large microsecond counts is exact there.
    std::int64_t diff = 0;
    if (!__builtin_sub_overflow(m_us, earlier.m_us, &diff))
        return static_cast<double>(diff) / 1e6;
    return (static_cast<double>(m_us) - static_cast<double>(earlier.m_us)) / 1e6;
}

Moment Moment::addingSeconds(double seconds) const
{
    if (std::isnan(seconds))
        return *this;
    const double us = seconds * 1e6;
    if (std::fabs(us) < 9e18)
        return addingMicroseconds(saturatingInt64(us));
    // Beyond the integer range the sum can only be computed (and clamped) in doubles.
    return Moment(saturatingInt64(static_cast<double>(m_us) + us));
}

Moment Moment::addingMicroseconds(std::int64_t us) const
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(m_us, us, &r))
        return Moment(us > 0 ? INT64_MAX : INT64_MIN);
    return Moment(r);
}

QDateTime Moment::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSince1970(), QTimeZone::utc());
}

} // namespace somvale
