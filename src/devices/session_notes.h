#pragma once

#include "platform/camera/camera_session.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace somvale {

// The camera service's session notes: short texts for interruptions, their end and runtime errors,
// passed to one handler. While suppressed (the service's own restarts and stops) notes are dropped.
// Thread-safe; the handler runs on the reporting thread, outside the lock, so it may call back in.
class SessionNotes {
public:
    using Handler = std::function<void(const QString&)>;

    void setHandler(Handler handler);
    void setSuppressed(bool suppressed);
    [[nodiscard]] bool isSuppressed() const;

    // Builds the note for `event` and delivers it.
    void report(const CameraSessionEvent& event);
    void emitNote(const QString& note);
    // The service gave up on a camera that did not answer in time: "stalled:<operation>". Delivered
    // even while notes are suppressed, since it comes from no restart or stop of the service's own.
    void reportStall(const QString& operation);

    // "interrupted:<name>:<number>", the number -1 when the platform gave none.
    [[nodiscard]] static QString interruptedNote(std::optional<std::int64_t> reason);
    // "runtime:<domain> <code>", or "runtime:unknown".
    [[nodiscard]] static QString runtimeNote(const std::optional<CameraSessionEvent::Error>& error);
    [[nodiscard]] static QString resumedNote() { return QStringLiteral("resumed"); }
    [[nodiscard]] static QString stalledNote(const QString& operation) {
        return QStringLiteral("stalled:") + operation;
    }

private:
    void deliver(const QString& note);

    mutable std::mutex m_lock;
    Handler m_handler;
    bool m_suppressed = false;
};

} // namespace somvale
