/*
 * Turns camera session events into short text notes and passes each to the one installed handler.
 * An event goes from report() through emitNote(), which drops it while notes are suppressed, to
 * deliver(), which calls the handler; a stall goes straight to deliver(). One mutex guards both
 * the handler and the flag.
 */
#include "session_notes.h"

namespace somvale {

namespace {

QString reasonName(std::int64_t reason) {
    switch (reason) {
    case 1:
        return QStringLiteral("background");
    case 2:
        return QStringLiteral("audio_in_use");
    case 3:
        return QStringLiteral("video_in_use");
    case 4:
        return QStringLiteral("multiple_foreground_apps");
    case 5:
        return QStringLiteral("system_pressure");
    case 6:
        return QStringLiteral("sensitive_content");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace

void SessionNotes::setHandler(Handler handler) {
    std::lock_guard lock(m_lock);
    m_handler = std::move(handler);
}

void SessionNotes::setSuppressed(bool suppressed) {
    std::lock_guard lock(m_lock);
    m_suppressed = suppressed;
}

bool SessionNotes::isSuppressed() const {
    std::lock_guard lock(m_lock);
    return m_suppressed;
}

void SessionNotes::report(const CameraSessionEvent& event) {
    switch (event.kind) {
    case CameraSessionEvent::Kind::interrupted:
        emitNote(interruptedNote(event.reason));
        return;
    case CameraSessionEvent::Kind::interruptionEnded:
        emitNote(resumedNote());
        return;
    case CameraSessionEvent::Kind::runtimeError:
        emitNote(runtimeNote(event.error));
        return;
    }
}

void SessionNotes::emitNote(const QString& note) {
    // isSuppressed() and deliver() each take the non-recursive mutex themselves, so this must not
    // be called with m_lock held.
    if (isSuppressed())
        return;
    deliver(note);
}

void SessionNotes::reportStall(const QString& operation) {
    deliver(stalledNote(operation));
}

void SessionNotes::deliver(const QString& note) {
    // Copied in its own lock section, then called unlocked: the handler may call back into us.
    Handler handler;
    {
        std::lock_guard lock(m_lock);
        handler = m_handler;
    }
    // Before setHandler() is called the handler is empty and the note is dropped; calling an empty
    // std::function would throw.
    if (handler)
        handler(note);
}

QString SessionNotes::interruptedNote(std::optional<std::int64_t> reason) {
    // A missing reason falls to the default name, giving "interrupted:unknown:-1"; a reason of 3
    // gives "interrupted:video_in_use:3".
    const std::int64_t number = reason.value_or(-1);
    return QStringLiteral("interrupted:") + reasonName(number) + QLatin1Char(':') + QString::number(number);
}

QString SessionNotes::runtimeNote(const std::optional<CameraSessionEvent::Error>& error) {
    if (!error)
        return QStringLiteral("runtime:unknown");
    return QStringLiteral("runtime:") + error->domain + QLatin1Char(' ') + QString::number(error->code);
}

} // namespace somvale
