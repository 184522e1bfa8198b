/*
 * Converts moments to ISO 8601 text and back with integer arithmetic on microseconds since 1970,
 * asking Qt only for a zone's offset. Writing goes through format, which shifts the moment by an
 * offset, splits it into days and milliseconds of the day, and turns the days into a date. Reading
 * goes through parseWith, a strict left-to-right pass over a Reader that serves both UTF-16 and
 * byte input, and then rebuilds the microseconds with daysFromCivil. No state is shared between
 * calls.
 */
#include "time_text.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace somvale::TimeText {

namespace {

constexpr std::int64_t microsecondsPerSecond = 1000000;
constexpr std::int64_t secondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Howard Hinnant's algorithms).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day falls at the end of its year; January and
    // February belong to the year before. 1970-01-01 becomes year 1969, day 306, and subtracting
    // 719468 at the end brings it to 0.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so the shift by 399 keeps negative years in the right
    // 400-year era and yoe within 0 to 399: year -1 gives era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

constexpr Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far before dividing by 365. For 1970-01-01, doe 135080
    // gives (135080 - 92 + 3 - 0) / 365 = 369, which with era 4 is the March-based year 1969.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr unsigned daysInMonth(std::int64_t year, unsigned month) {
    constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // C++ division rounds toward zero, which would put moments before 1970 in the following
    // millisecond or day; -1 by 1000 must give -1, not 0.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The width is a minimum: longer numbers stay whole, and a minus sign is not counted, so -5 at
// width 4 gives -0005. Such years, and those above 9999, cannot be read back by parse.
void appendPadded(QString& out, std::int64_t value, int width) {
    if (value < 0) {
        out += QLatin1Char('-');
        value = -value;
    }
    const QString digits = QString::number(value);
    for (qsizetype i = digits.size(); i < width; ++i)
        out += QLatin1Char('0');
    out += digits;
}

// `offsetSeconds` is added to UTC to give the wall time that is written.
QString format(Moment moment, int offsetSeconds) {
    const std::int64_t ms = floorDiv(moment.microsecondsSince1970(), 1000);
    const std::int64_t wallMs = ms + std::int64_t(offsetSeconds) * 1000;
    const std::int64_t days = floorDiv(wallMs, secondsPerDay * 1000);
    const std::int64_t msOfDay = wallMs - days * secondsPerDay * 1000;
    const Civil date = civilFromDays(days);

    QString out;
    out.reserve(29);
    appendPadded(out, date.year, 4);
    out += QLatin1Char('-');
    appendPadded(out, date.month, 2);
    out += QLatin1Char('-');
    appendPadded(out, date.day, 2);
    out += QLatin1Char('T');
    appendPadded(out, msOfDay / 3600000, 2);
    out += QLatin1Char(':');
    appendPadded(out, msOfDay / 60000 % 60, 2);
    out += QLatin1Char(':');
    appendPadded(out, msOfDay / 1000 % 60, 2);
    out += QLatin1Char('.');
    appendPadded(out, msOfDay % 1000, 3);
    if (offsetSeconds == 0) {
        out += QLatin1Char('Z');
        return out;
    }
    out += QLatin1Char(offsetSeconds < 0 ? '-' : '+');
    const int magnitude = std::abs(offsetSeconds);
    appendPadded(out, magnitude / 3600, 2);
    out += QLatin1Char(':');
    appendPadded(out, magnitude / 60 % 60, 2);
    if (magnitude % 60 != 0) {
        out += QLatin1Char(':');
        appendPadded(out, magnitude % 60, 2);
    }
    return out;
}

template <typename Char> class Reader {
public:
    Reader(const Char* begin, qsizetype size)
        : m_p(begin)
        , m_end(begin + size) {}

    bool atEnd() const { return m_p == m_end; }
    bool take(char expected) {
        if (m_p == m_end || unit(*m_p) != static_cast<unsigned char>(expected))
            return false;
        ++m_p;
        return true;
    }
    std::optional<unsigned> peek() const {
        return m_p == m_end ? std::nullopt : std::optional<unsigned>(unit(*m_p));
    }
    // On failure the digits already matched stay consumed, so a caller cannot try another form and
    // has to give up.
    bool digits(int count, unsigned& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_p == m_end || !isDigit(unit(*m_p)))
                return false;
            value = value * 10 + (unit(*m_p) - '0');
            ++m_p;
        }
        return true;
    }
    // One or more digits as microseconds: the first six count, later ones are dropped.
    bool fraction(std::int64_t& us) {
        us = 0;
        int n = 0;
        while (m_p != m_end && isDigit(unit(*m_p))) {
            if (n < 6) {
                us = us * 10 + (unit(*m_p) - '0');
                ++n;
            }
            ++m_p;
        }
        if (n == 0)
            return false;
        // Scales a short fraction up to microseconds: "5" becomes 500000.
        for (; n < 6; ++n)
            us *= 10;
        return true;
    }

private:
    static unsigned unit(Char c) { return static_cast<unsigned>(c.unicode()); }
    static bool isDigit(unsigned c) { return c >= '0' && c <= '9'; }

    const Char* m_p;
    const Char* m_end;
};

// Byte input needs its own unit reader.
struct Byte {
    char value;
    [[nodiscard]] unsigned char unicode() const { return static_cast<unsigned char>(value); }
};

template <typename Char> std::optional<Moment> parseWith(Reader<Char> r) {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!r.digits(4, year) || !r.take('-') || !r.digits(2, month) || !r.take('-') || !r.digits(2, day) ||
        !r.take('T') || !r.digits(2, hour) || !r.take(':') || !r.digits(2, minute) || !r.take(':') ||
        !r.digits(2, second))
        return std::nullopt;
    // The month is tested before the day because daysInMonth indexes its table with month - 1.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    std::int64_t fractionUs = 0;
    if (r.take('.') && !r.fraction(fractionUs))
        return std::nullopt;

    int offsetSeconds = 0;
    if (!r.take('Z')) {
        const std::optional<unsigned> sign = r.peek();
        if (!sign || (*sign != '+' && *sign != '-'))
            return std::nullopt;
        r.take(static_cast<char>(*sign));
        unsigned oh = 0, om = 0, os = 0;
        if (!r.digits(2, oh))
            return std::nullopt;
        // A colon after the hours decides the form: +08:00 may go on to seconds, while +0800 needs
        // its two minute digits at once and takes no seconds.
        if (r.take(':')) {
            if (!r.digits(2, om))
                return std::nullopt;
            if (r.take(':') && !r.digits(2, os))
                return std::nullopt;
        } else if (!r.digits(2, om)) {
            return std::nullopt;
        }
        if (oh > 23 || om > 59 || os > 59)
            return std::nullopt;
        offsetSeconds = static_cast<int>(oh * 3600 + om * 60 + os) * (*sign == '-' ? -1 : 1);
    }
    if (!r.atEnd())
        return std::nullopt;

    // The text holds wall time, so the offset is subtracted to reach UTC: 23:05:09 at +08:00 is
    // 15:05:09Z.
    const std::int64_t seconds =
        daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Moment::fromMicroseconds(seconds * microsecondsPerSecond + fractionUs);
}

} // namespace

QString utc(Moment moment) {
    return format(moment, 0);
}

QString local(Moment moment, const QTimeZone& zone) {
    if (!zone.isValid())
        return format(moment, 0);
    const std::int64_t ms = floorDiv(moment.microsecondsSince1970(), 1000);
    // The offset is looked up for this very instant, so a zone with daylight saving time gives the
    // one in force then.
    return format(moment, zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())));
}

std::optional<Moment> parse(QStringView text) {
    return parseWith(Reader<QChar>(text.data(), text.size()));
}

std::optional<Moment> parse(QByteArrayView asciiText) {
    return parseWith(Reader<Byte>(reinterpret_cast<const Byte*>(asciiText.data()), asciiText.size()));
}

} // namespace somvale::TimeText
