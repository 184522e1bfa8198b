#pragma once

#include "cloud/gateway_body_meta.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cstdint>
#include <optional>

namespace somvale::GatewayQuotaParsing {

// The quota, sleep day and error code of any relay JSON body, from wherever the relay put them
// (top level, a "quota" object, or inside an "error" object). Never fails; what cannot be read is absent.
[[nodiscard]] GatewayBodyMeta read(const QJsonObject& body);

// The longest error code kept; a longer one is cut.
inline constexpr qsizetype maxCodeCharacters = 64;

// A JSON string, cleaned of control characters (Text::outsideText), cut to `maxCharacters` and
// trimmed; anything else or an empty result gives no value.
[[nodiscard]] std::optional<QString> text(const QJsonValue& value,
                                          qsizetype maxCharacters = maxCodeCharacters);
// A sleep day: a JSON string that, trimmed, has the form of a day key, YYYY-MM-DD in ASCII digits.
// Anything else gives no value.
[[nodiscard]] std::optional<QString> sleepDay(const QJsonValue& value);
// A count: a JSON number (truncated toward zero, saturating) or a strict decimal text; booleans are
// never counts.
[[nodiscard]] std::optional<std::int64_t> count(const QJsonValue& value);

} // namespace somvale::GatewayQuotaParsing
