#pragma once

#include <QString>

#include <cstdint>
#include <exception>

namespace somvale {

// A failure of the direct language-model client. Every text it carries has already been redacted
// (white space collapsed, the key masked, at most 160 characters); the text catalogue renders it.
class MiniMaxError : public std::exception {
public:
    enum class Kind {
        http,      // status outside 200…299 (-1: not an HTTP response); text() is the body
        api,       // a 2xx body whose "base_resp" status code is not 0; text() is code + message
        transport, // the request did not complete; text() is the message
        missingKey,
        emptyImage,
        emptyContent,
        badJSON,
    };

    [[nodiscard]] static MiniMaxError http(std::int64_t status, QString body) {
        return MiniMaxError(Kind::http, status, std::move(body));
    }
    [[nodiscard]] static MiniMaxError api(QString message) {
        return MiniMaxError(Kind::api, 0, std::move(message));
    }
    [[nodiscard]] static MiniMaxError transport(QString message) {
        return MiniMaxError(Kind::transport, 0, std::move(message));
    }
    [[nodiscard]] static MiniMaxError missingKey() { return MiniMaxError(Kind::missingKey); }
    [[nodiscard]] static MiniMaxError emptyImage() { return MiniMaxError(Kind::emptyImage); }
    [[nodiscard]] static MiniMaxError emptyContent() { return MiniMaxError(Kind::emptyContent); }
    [[nodiscard]] static MiniMaxError badJSON() { return MiniMaxError(Kind::badJSON); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The HTTP status of an `http` failure; 0 for every other case.
    [[nodiscard]] std::int64_t status() const { return m_status; }
    // The body text of `http`, the message of `api` and `transport`; empty for the other cases.
    [[nodiscard]] const QString& text() const { return m_text; }

    // The case name only: the payload is server text and stays out of logs.
    [[nodiscard]] const char* what() const noexcept override {
        switch (m_kind) {
        case Kind::http:
            return "MiniMaxError.http";
        case Kind::api:
            return "MiniMaxError.api";
        case Kind::transport:
            return "MiniMaxError.transport";
        case Kind::missingKey:
            return "MiniMaxError.missingKey";
        case Kind::emptyImage:
            return "MiniMaxError.emptyImage";
        case Kind::emptyContent:
            return "MiniMaxError.emptyContent";
        case Kind::badJSON:
            return "MiniMaxError.badJSON";
        }
        return "MiniMaxError";
    }

    friend bool operator==(const MiniMaxError& a, const MiniMaxError& b) {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_text == b.m_text;
    }

private:
    explicit MiniMaxError(Kind kind, std::int64_t status = 0, QString text = {})
        : m_kind(kind)
        , m_status(status)
        , m_text(std::move(text)) {}

    Kind m_kind;
    std::int64_t m_status = 0;
    QString m_text;
};

} // namespace somvale
