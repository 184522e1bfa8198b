#include "event_lines.h"

#include <cstdint>
#include <cstring>

namespace somvale::EventLines {

namespace {

// Length of the line break starting at `p`, or 0.
qsizetype breakAt(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = *p;
    if (c >= 0x0A && c <= 0x0D)
        return 1;
    if (c == 0xC2)
        return end - p >= 2 && p[1] == 0x85 ? 2 : 0;
    if (c == 0xE2)
        return end - p >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9) ? 3 : 0;
    return 0;
}

// True when one of the eight bytes at `p` is 0x0D or less, 0xC2 or 0xE2 (the bytes a break starts with).
bool mayStartBreak(const unsigned char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below =
        (word - ones * 0x0E) & ~word & highs; // some byte < 0x0E (may misfire, never miss)
    return below != 0 || hasZero(word ^ (ones * 0xC2)) != 0 || hasZero(word ^ (ones * 0xE2)) != 0;
}

} // namespace

std::vector<QByteArrayView> split(QByteArrayView bytes) {
    std::vector<QByteArrayView> lines;
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();
    const unsigned char* lineStart = begin;
    const unsigned char* p = begin;
    while (p != end) {
        // Most bytes are ordinary: skip eight at a time while none of them can start a break.
        while (end - p >= 8 && !mayStartBreak(p))
            p += 8;
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c > 0x0D && c != 0xC2 && c != 0xE2) {
            ++p;
            continue;
        }
        const qsizetype length = breakAt(p, end);
        if (length == 0) {
            ++p;
            continue;
        }
        if (p != lineStart)
            lines.emplace_back(reinterpret_cast<const char*>(lineStart), p - lineStart);
        p += length;
        lineStart = p;
    }
    if (p != lineStart)
        lines.emplace_back(reinterpret_cast<const char*>(lineStart), p - lineStart);
    return lines;
}

QByteArray escapeLineBreaks(QByteArray json) {
    // In valid UTF-8 these byte sequences are exactly the three characters; 0xC2 and 0xE2 are lead bytes.
    if (json.contains("\xC2\x85"))
        json.replace("\xC2\x85", "\\u0085");
    if (json.contains("\xE2\x80\xA8"))
        json.replace("\xE2\x80\xA8", "\\u2028");
    if (json.contains("\xE2\x80\xA9"))
        json.replace("\xE2\x80\xA9", "\\u2029");
    return json;
}

} // namespace somvale::EventLines
