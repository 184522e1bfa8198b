#pragma once

#include <QJsonValue>

#include <cstdint>
#include <optional>

namespace somvale::JsonNumber {

// A JSON number as a 64-bit integer: a whole number in range exactly, any other number truncated
// toward zero with values beyond the range clamped to its ends. Anything that is not a JSON number
// (booleans included) gives no value.
[[nodiscard]] std::optional<std::int64_t> integer(const QJsonValue& value);

// A base-10 integer text: an optional "+" or "-" and one or more ASCII digits, nothing else, within
// the 64-bit range.
[[nodiscard]] std::optional<std::int64_t> parseDecimal(const QString& text);

} // namespace somvale::JsonNumber
