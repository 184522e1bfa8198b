/*
 * Builds the log text once, in the constructor, so what() can return a pointer into a member
 * without allocating.
 */
#include "capture_error.h"

namespace somvale {

CaptureError::CaptureError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(kind == Kind::failed ? std::move(message) : QString())
{
    m_what = kindName(kind);
    if (kind == Kind::failed)
        m_what += ": " + m_message.toUtf8();
}

const char* CaptureError::kindName(Kind kind) noexcept
{
    switch (kind) {
    case Kind::failed:
        return "failed";
    case Kind::noCamera:
        return "noCamera";
    case Kind::notRunning:
        return "notRunning";
    case Kind::timeout:
        return "timeout";
    case Kind::empty:
        return "empty";
    case Kind::stopped:
        return "stopped";
    }
    // Reached only by a value outside the enumeration: the switch has a case for each enumerator.
    return "unknown";
}

} // namespace somvale
