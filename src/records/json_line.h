#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

namespace somvale::JsonLine {

// One JSON value as found in a line, without building a document: the event log reads a handful of
// top-level members from each line, and a full parse of every line costs several times the file read.
struct Value {
    enum class Type { string, number, other };
    Type type = Type::other;
    // A string's bytes between its quotes (escapes unresolved); a number's literal; any other value whole.
    QByteArrayView raw;
    bool hasEscapes = false; // strings only
};

// Checks `line` strictly as one JSON object (RFC 8259: valid UTF-8, no control characters in strings,
// paired surrogate escapes, nesting at most 256 deep, white space around it allowed) and calls
// `onMember` with each top-level member's name (a string Value) and value, in line order. Members are
// reported while the check goes on: when the result is false the line is not an object and whatever
// the callback saw must be dropped.
[[nodiscard]] bool scanObject(QByteArrayView line,
                              const std::function<void(const Value& name, const Value& value)>& onMember);

// The text of a string Value from scanObject, escapes resolved.
[[nodiscard]] QString decodeString(const Value& value);
// True when the string Value spells exactly `name` (escaped spellings included).
[[nodiscard]] bool spellsEscaped(const Value& value, QLatin1StringView name);
[[nodiscard]] inline bool spells(const Value& value, QLatin1StringView name) {
    if (value.hasEscapes)
        return spellsEscaped(value, name);
    return value.type == Value::Type::string && value.raw.size() == name.size() &&
           std::memcmp(value.raw.data(), name.data(), size_t(name.size())) == 0;
}

// A number read back from a stored file: an integer literal as is, any other number with its fraction
// dropped; none when the value lies outside the 64-bit range (1e300, 1e400) or is no number.
[[nodiscard]] std::optional<std::int64_t> wholeNumber(const Value& value);
[[nodiscard]] std::optional<std::int64_t> wholeNumber(double value);
[[nodiscard]] std::optional<std::int64_t> wholeNumber(const QJsonValue& value);

} // namespace somvale::JsonLine
