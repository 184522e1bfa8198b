/*
 * Turns a RelayError's kind into a Chinese line for display, which may carry the stored payload,
 * or into a fixed English tag.
 */
#include "relay_error.h"

namespace somvale {

QString RelayError::errorDescription() const {
    switch (m_kind) {
    case Kind::http:
        // Status 502 with snippet "bad" ends in "502 bad"; an empty snippet leaves a trailing
        // blank.
        return u"中转 HTTP "_qs + QString::number(m_http.status) + u' ' + m_http.snippet;
    case Kind::transport:
        return u"中转连不上 "_qs + m_message;
    case Kind::disabled:
        return u"官方中转已关闭"_qs;
    case Kind::emptyImage:
        return u"这一张是空的"_qs;
    case Kind::badJSON:
        return u"中转返回看不懂"_qs;
    }
    return u"中转返回看不懂"_qs;
}

// Returns string literals, so nothing allocates or throws and the pointer outlives the error.
const char* RelayError::what() const noexcept {
    switch (m_kind) {
    case Kind::http:
        return "RelayError.http";
    case Kind::transport:
        return "RelayError.transport";
    case Kind::disabled:
        return "RelayError.disabled";
    case Kind::emptyImage:
        return "RelayError.emptyImage";
    case Kind::badJSON:
        return "RelayError.badJSON";
    }
    return "RelayError";
}

} // namespace somvale
