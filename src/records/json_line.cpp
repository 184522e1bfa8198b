/*
 * Checks one line of JSON in a single forward pass and hands out its top-level members as views
 * into the line's own bytes. scanObject runs a Scanner whose methods share one cursor: each value
 * method starts at the first byte of its construct and, on success, leaves the cursor just past
 * the last. After a failure the cursor may stand anywhere, so callers give up at once.
 * decodeString resolves escapes later and relies on the scan having checked them. The wholeNumber
 * overloads bring a literal, a double or a Qt value down to a 64-bit integer.
 */
#include "json_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace somvale::JsonLine {

namespace {

// Objects and arrays recurse through value(), so this also bounds the stack a hostile or broken
// line can use. The outermost object counts as the first level.
constexpr int maxDepth = 256;

int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True when none of the eight bytes at `p` is a control character, '"', '\\' or above 0x7F.
bool isPlainAscii8(const unsigned char* p) {
    // Tests eight bytes in one word; a byte's top bit is set in a term when that byte matches.
    // Byte order does not matter, since the result is only compared with zero.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    // A zero byte borrows when 1 is taken from it, which sets its top bit. The borrow can falsely
    // flag a higher byte, but only when a real zero lies below, so the zero test stays exact.
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    // The same trick with 0x20: 0x1F wraps to 0xFF and is flagged, while 0x20 gives 0 and is not.
    const std::uint64_t below = (word - ones * 0x20) & ~word & highs;
    return ((word & highs) | below | hasZero(word ^ (ones * '"')) | hasZero(word ^ (ones * '\\'))) == 0;
}

// Does not advance the caller's cursor. "00e9" gives 14 * 16 + 9 = 0xE9; after a failure `out` may
// hold a partial value.
bool readHex4(const unsigned char* p, const unsigned char* end, char32_t& out) {
    if (end - p < 4)
        return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0)
            return false;
        out = out * 16 + static_cast<char32_t>(d);
    }
    return true;
}

class Scanner {
public:
    explicit Scanner(QByteArrayView line)
        : m_p(reinterpret_cast<const unsigned char*>(line.data()))
        , m_end(m_p + line.size()) {}

    bool document(const std::function<void(const Value&, const Value&)>& onMember) {
        skipSpace();
        // object() steps over its first byte unchecked, so the brace is tested here.
        if (m_p == m_end || *m_p != '{' || !object(&onMember))
            return false;
        skipSpace();
        // Anything but white space after the closing brace refuses the line, as in `{} x`.
        return m_p == m_end;
    }

private:
    void skipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    QByteArrayView view(const unsigned char* from, const unsigned char* to) const {
        return {reinterpret_cast<const char*>(from), to - from};
    }

    // One UTF-8 sequence starting at a byte of 0x80 or more (the Unicode table of well-formed sequences).
    bool utf8Sequence() {
        const unsigned char c = *m_p;
        const auto left = m_end - m_p;
        // The index is compared with the bytes left before the read, so a sequence cut off by the
        // line's end is refused without reading past it.
        auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return i < left && m_p[i] >= lo && m_p[i] <= hi;
        };
        // The narrowed second-byte ranges shut out overlong forms (after E0 and F0), surrogates
        // (after ED) and code points above U+10FFFF (after F4). Lead bytes matching no branch,
        // such as C0 or F5, leave the length at 0.
        int length = 0;
        if (c >= 0xC2 && c <= 0xDF)
            length = cont(1) ? 2 : 0;
        else if (c == 0xE0)
            length = cont(1, 0xA0) && cont(2) ? 3 : 0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            length = cont(1) && cont(2) ? 3 : 0;
        else if (c == 0xED)
            length = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        else if (c == 0xF0)
            length = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        else if (c >= 0xF1 && c <= 0xF3)
            length = cont(1) && cont(2) && cont(3) ? 4 : 0;
        else if (c == 0xF4)
            length = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        m_p += length;
        return length != 0;
    }

    bool string(Value& out) {
        ++m_p; // opening quote
        const unsigned char* start = m_p;
        bool escaped = false;
        while (m_p != m_end) {
            // Plain ASCII runs go eight bytes at a time.
            while (m_end - m_p >= 8 && isPlainAscii8(m_p))
                m_p += 8;
            if (m_p == m_end)
                break;
            const unsigned char c = *m_p;
            if (c == '"') {
                // The view is taken before the closing quote is passed, so `raw` holds neither
                // quote.
                out = {Value::Type::string, view(start, m_p), escaped};
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                if (!utf8Sequence())
                    return false;
                continue;
            }
            ++m_p;
            if (c != '\\')
                continue;
            escaped = true;
            if (m_p == m_end)
                return false;
            switch (*m_p++) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u': {
                char32_t unit = 0;
                if (!readHex4(m_p, m_end, unit))
                    return false;
                m_p += 4;
                if (unit >= 0xDC00 && unit <= 0xDFFF)
                    return false; // a low surrogate without its high half
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (m_end - m_p < 6 || m_p[0] != '\\' || m_p[1] != 'u' ||
                        !readHex4(m_p + 2, m_end, low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    m_p += 6;
                }
                break;
            }
            default:
                return false;
            }
        }
        // The line ended before a closing quote.
        return false;
    }

    bool digits() {
        const unsigned char* start = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        return m_p != start;
    }

    bool number(Value& out) {
        const unsigned char* start = m_p;
        if (*m_p == '-')
            ++m_p;
        if (m_p == m_end)
            return false;
        // A leading zero stands alone. For `01` this reads just `0`, and the caller then meets `1`
        // where it needs a comma or closing bracket and refuses the line.
        if (*m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        out = {Value::Type::number, view(start, m_p), false};
        return true;
    }

    // Compares only the word's own bytes; `truex` is refused by the caller, which finds `x` in
    // place of a separator.
    bool literal(QByteArrayView word, Value& out) {
        if (m_end - m_p < word.size() || view(m_p, m_p + word.size()) != word)
            return false;
        out = {Value::Type::other, view(m_p, m_p + word.size()), false};
        m_p += word.size();
        return true;
    }

    bool value(Value& out) {
        skipSpace();
        if (m_p == m_end)
            return false;
        const unsigned char* start = m_p;
        switch (*m_p) {
        case '{':
            // Nested objects get no callback, so their members are checked but not reported.
            if (!object(nullptr))
                return false;
            out = {Value::Type::other, view(start, m_p), false};
            return true;
        case '[':
            if (!array())
                return false;
            out = {Value::Type::other, view(start, m_p), false};
            return true;
        case '"':
            return string(out);
        case 't':
            return literal("true", out);
        case 'f':
            return literal("false", out);
        case 'n':
            return literal("null", out);
        default:
            return (*m_p == '-' || (*m_p >= '0' && *m_p <= '9')) && number(out);
        }
    }

    bool object(const std::function<void(const Value&, const Value&)>* onMember) {
        // The depth is lowered only on the successful exits; a failure ends the whole scan, so the
        // count no longer matters.
        if (++m_depth > maxDepth)
            return false;
        ++m_p; // '{'
        skipSpace();
        // The empty object is settled before the loop. Inside it a name is required after each
        // comma, which refuses `{"a":1,}`.
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            --m_depth;
            return true;
        }
        for (;;) {
            skipSpace();
            Value name;
            if (m_p == m_end || *m_p != '"' || !string(name))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return false;
            ++m_p;
            Value member;
            if (!value(member))
                return false;
            // Runs before the rest of the line is checked. A repeated name is reported each time,
            // so a callback that simply assigns keeps the last one.
            if (onMember)
                (*onMember)(name, member);
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}')
                return false;
            ++m_p;
            --m_depth;
            return true;
        }
    }

    bool array() {
        if (++m_depth > maxDepth)
            return false;
        ++m_p; // '['
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            --m_depth;
            return true;
        }
        for (;;) {
            Value element;
            // Fails on a closing bracket, so `[1,]` is refused; the empty array was handled above.
            if (!value(element))
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']')
                return false;
            ++m_p;
            --m_depth;
            return true;
        }
    }

    const unsigned char* m_p;
    const unsigned char* m_end;
    int m_depth = 0;
};

} // namespace

// The Values passed on point into `line`, so they must not outlive its bytes.
bool scanObject(QByteArrayView line, const std::function<void(const Value&, const Value&)>& onMember) {
    return Scanner(line).document(onMember);
}

QString decodeString(const Value& value) {
    if (value.type != Value::Type::string)
        return {};
    if (!value.hasEscapes)
        return QString::fromUtf8(value.raw);

    QString out;
    // Enough for the whole result: neither a UTF-8 sequence nor an escape yields more UTF-16 units
    // than it has bytes.
    out.reserve(value.raw.size());
    const char* p = value.raw.data();
    const char* const end = p + value.raw.size();
    while (p != end) {
        const char* run = p;
        // Splitting only at backslashes, which are ASCII, cannot cut a UTF-8 sequence in two.
        while (p != end && *p != '\\')
            ++p;
        if (p != run)
            out += QString::fromUtf8(run, p - run);
        if (p == end)
            break;
        ++p; // backslash; the scan guaranteed a well-formed escape
        const char e = *p++;
        switch (e) {
        case 'b':
            out += QChar(u'\b');
            break;
        case 'f':
            out += QChar(u'\f');
            break;
        case 'n':
            out += QChar(u'\n');
            break;
        case 'r':
            out += QChar(u'\r');
            break;
        case 't':
            out += QChar(u'\t');
            break;
        case 'u': {
            char32_t unit = 0;
            // The result can be ignored because the scan already verified the four digits.
            readHex4(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end),
                     unit);
            p += 4;
            out += QChar(static_cast<char16_t>(unit));
            break;
        }
        default:
            out += QLatin1Char(e);
            break; // " \ /
        }
    }
    return out;
}

bool spellsEscaped(const Value& value, QLatin1StringView name) {
    return value.type == Value::Type::string && decodeString(value) == name;
}

std::optional<std::int64_t> wholeNumber(double value) {
    // 2^63 is exact in a double; anything at or beyond it in magnitude does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The bounds differ because -2^63 itself fits and 2^63 does not. The test must precede the
    // cast, which is undefined for values out of range.
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return std::nullopt;
    return static_cast<std::int64_t>(value); // truncates toward zero
}

std::optional<std::int64_t> wholeNumber(const Value& value) {
    if (value.type != Value::Type::number)
        return std::nullopt;
    const char* begin = value.raw.data();
    const char* end = begin + value.raw.size();
    std::int64_t integer = 0;
    // Tried first to keep large integers exact: 9007199254740993 would become ...992 as a double.
    // `12.7` stops at the point, so `ptr` is not at the end and the double path gives 12.
    if (auto [ptr, ec] = std::from_chars(begin, end, integer); ec == std::errc() && ptr == end)
        return integer;
    double real = 0;
    // from_chars is locale-independent, unlike strtod under the application's locale.
    if (auto [ptr, ec] = std::from_chars(begin, end, real); ec != std::errc() || ptr != end)
        return std::nullopt; // out of the double range (1e400) or not a number
    return wholeNumber(real);
}

std::optional<std::int64_t> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // Integers are kept exactly by Qt (up to the 64-bit maximum, which a double would round past
    // the range); two different fallbacks tell such a value from one that has a fraction.
    const qint64 exact = value.toInteger(0);
    // For 12.5 the fallbacks 0 and 1 come back and differ, so the double path truncates it to 12;
    // a stored 0 gives 0 both times.
    if (exact == value.toInteger(1))
        return exact;
    return wholeNumber(value.toDouble());
}

} // namespace somvale::JsonLine
