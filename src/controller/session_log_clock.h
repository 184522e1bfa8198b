#pragma once

#include "core/moment.h"

#include <QString>

namespace somvale::SessionLogClock {

// Clock texts of the session log and the capture cards, in the POSIX locale. Each formatter takes the
// time zone current at its first use and keeps it for the life of the process. GUI thread only.

// "HH:mm:ss".
[[nodiscard]] QString text(Moment moment);
// "HH:mm:ss.SSS" (milliseconds truncated).
[[nodiscard]] QString precise(Moment moment);

} // namespace somvale::SessionLogClock
