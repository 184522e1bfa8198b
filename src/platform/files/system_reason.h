#pragma once

#include <QString>

namespace somvale {

// The system's own words for the errno `error` ("No space left on device"), for messages to people.
[[nodiscard]] QString systemReason(int error);

} // namespace somvale
