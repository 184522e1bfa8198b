#pragma once

#include "cloud/relay_http_error.h"

#include <QString>

#include <exception>

namespace somvale {

// A failure of the relay client. errorDescription() is the one-line Chinese text that the catalogue
// shows after its own prefix, in both languages.
class RelayError : public std::exception {
public:
    enum class Kind {
        http,       // a status outside 200…299, or not an HTTP response (-1)
        transport,  // the HTTP client failed without an answer
        disabled,   // the relay is switched off
        emptyImage, // the still, or its re-encoding, is empty
        badJSON,    // a successful answer lacks what it must hold
    };

    [[nodiscard]] static RelayError http(RelayHTTPError failure) {
        return RelayError(Kind::http, std::move(failure));
    }
    [[nodiscard]] static RelayError transport(QString message) {
        RelayError e(Kind::transport);
        e.m_message = std::move(message);
        return e;
    }
    [[nodiscard]] static RelayError disabled() { return RelayError(Kind::disabled); }
    [[nodiscard]] static RelayError emptyImage() { return RelayError(Kind::emptyImage); }
    [[nodiscard]] static RelayError badJSON() { return RelayError(Kind::badJSON); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The failed response of an `http` error; a default value for the other cases.
    [[nodiscard]] const RelayHTTPError& httpError() const { return m_http; }
    // The system's message of a `transport` error, as the relay client made it (cleaned of control
    // characters, at most 160 characters); empty for the other cases.
    [[nodiscard]] const QString& transportMessage() const { return m_message; }

    // Never empty.
    [[nodiscard]] QString errorDescription() const;

    // The case name only: the payload is server text and stays out of logs.
    [[nodiscard]] const char* what() const noexcept override;

    friend bool operator==(const RelayError& a, const RelayError& b) {
        return a.m_kind == b.m_kind && a.m_http == b.m_http && a.m_message == b.m_message;
    }

private:
    explicit RelayError(Kind kind, RelayHTTPError http = {})
        : m_kind(kind)
        , m_http(std::move(http)) {}

    Kind m_kind;
    RelayHTTPError m_http;
    QString m_message;
};

} // namespace somvale
