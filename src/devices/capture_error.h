#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace somvale {

// The error of every camera failure. Only `failed` carries a payload (the platform's description of
// why the camera input could not be made); the user text of each case comes from the text catalogue.
class CaptureError final : public std::exception {
public:
    enum class Kind {
        failed,     // the camera's input could not be created; message() says why
        noCamera,   // no camera at the requested position, or the session refused its input or output
        notRunning, // the session is not running (after a start, or when a still was asked for)
        timeout,    // no acceptable frame arrived within the frame time-out
        empty,      // re-encoding a still gave nothing (raised by the controller, never by the camera)
        stopped,    // a still request was superseded, or the frame gate closed while it waited
    };

    // The message is kept only for `failed`; every other case has none.
    explicit CaptureError(Kind kind, QString message = {});

    [[nodiscard]] static CaptureError failed(QString message)
    {
        return CaptureError(Kind::failed, std::move(message));
    }
    [[nodiscard]] static CaptureError noCamera() { return CaptureError(Kind::noCamera); }
    [[nodiscard]] static CaptureError notRunning() { return CaptureError(Kind::notRunning); }
    [[nodiscard]] static CaptureError timeout() { return CaptureError(Kind::timeout); }
    [[nodiscard]] static CaptureError empty() { return CaptureError(Kind::empty); }
    [[nodiscard]] static CaptureError stopped() { return CaptureError(Kind::stopped); }

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString& message() const noexcept { return m_message; }

    // For logs only: the case name, and for `failed` its message ("failed: …").
    [[nodiscard]] const char* what() const noexcept override { return m_what.constData(); }
    [[nodiscard]] static const char* kindName(Kind kind) noexcept;

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

} // namespace somvale
