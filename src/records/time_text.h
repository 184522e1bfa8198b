#pragma once

#include "core/moment.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace somvale::TimeText {

// "yyyy-MM-ddTHH:mm:ss.SSSZ" in UTC, e.g. 2026-01-01T00:05:09.123Z. Milliseconds are truncated
// toward the past.
[[nodiscard]] QString utc(Moment moment);

// The same in `zone`, its offset written by hand: "Z" at zero, otherwise ±hh:mm (±hh:mm:ss for the
// odd historical offset with seconds), e.g. 2026-01-01T23:05:09.123+08:00. An invalid zone is UTC.
[[nodiscard]] QString local(Moment moment, const QTimeZone& zone);

// Reads "yyyy-MM-ddTHH:mm:ss", an optional fraction of one or more digits (microseconds kept, the
// rest ignored), then "Z", ±hh:mm, ±hh:mm:ss or ±hhmm. Every field is range-checked (no 31 April, no
// leap second); anything else gives no value.
[[nodiscard]] std::optional<Moment> parse(QStringView text);
[[nodiscard]] std::optional<Moment> parse(QByteArrayView asciiText);

} // namespace somvale::TimeText
