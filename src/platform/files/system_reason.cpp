/*
 * Copies strerror's text into a QString, decoding it from the locale's encoding.
 */
#include "platform/files/system_reason.h"

#include <cstring>

namespace somvale {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace somvale
