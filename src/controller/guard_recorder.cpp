/*
 * Fans one line of text out to the session log, the system log and the event writer. The general
 * entry points meet in recordAs and differ there by mirror level, while a round fills its own
 * event fields. Both paths trim first, append to the session log next and write the event last.
 * Events reach the writer only through writeEventLine, so the closed flag is checked in one place.
 */
#include "controller/guard_recorder.h"

#include "controller/session_log.h"
#include "controller/system_log.h"
#include "core/text.h"
#include "text/l10n.h"

namespace somvale {

GuardRecorder::GuardRecorder(SessionLog& log, SystemLog& systemLog, EventRecordWriter& events,
                             std::function<Moment()> now)
    : m_log(log)
    , m_systemLog(systemLog)
    , m_events(events)
    , m_now(std::move(now)) {}

void GuardRecorder::record(const QString& text, const QString& kind, const std::optional<QString>& vote,
                           const QJsonObject& extras) {
    recordAs(Mirror::info, text, kind, vote, extras);
}

void GuardRecorder::recordDetail(const QString& text) {
    recordAs(Mirror::detail, text, QStringLiteral("lifecycle"), std::nullopt, {});
}

void GuardRecorder::recordCritical(const QString& text, const QString& kind) {
    recordAs(Mirror::critical, text, kind, std::nullopt, {});
}

void GuardRecorder::recordAs(Mirror mirror, const QString& text, const QString& kind,
                             const std::optional<QString>& vote, const QJsonObject& extras) {
    const QString line = Text::trimmed(text);
    if (line.isEmpty())
        return;
    // Whether the session log took the line is not reported back, so the event below is written
    // either way.
    appendMemoryAs(mirror, line);
    EventFields fields;
    fields.kind = kind;
    fields.note = line;
    fields.vote = vote;
    fields.extras = extras;
    writeEventLine(fields);
}

// Kept apart from recordAs, which has no way to carry the error, HTTP status and sleep day into
// the event.
void GuardRecorder::recordRound(const QString& text, const std::optional<QString>& vote,
                                const std::optional<QString>& error, std::optional<std::int64_t> httpStatus,
                                const std::optional<QString>& sleepDay) {
    const QString line = Text::trimmed(text);
    if (line.isEmpty())
        return;
    appendMemory(line);
    EventFields fields;
    fields.kind = QStringLiteral("cycle");
    fields.note = line;
    fields.vote = vote;
    fields.error = error;
    fields.httpStatus = httpStatus;
    fields.sleepDay = sleepDay;
    writeEventLine(fields);
}

void GuardRecorder::appendMemory(const QString& text) {
    appendMemoryAs(Mirror::info, text);
}

void GuardRecorder::appendMemoryAs(Mirror mirror, const QString& text) {
    // The system log gets the whole line; only the event note is cut.
    const auto added = m_log.append(text, m_now());
    // Without an added entry there is nothing to mirror, as the system log is given the entry's
    // text, not the argument.
    if (!added)
        return;
    switch (mirror) {
    case Mirror::info:
        m_systemLog.info(added->text);
        break;
    case Mirror::detail:
        m_systemLog.detail(added->text);
        break;
    case Mirror::critical:
        m_systemLog.critical(added->text);
        break;
    }
}

void GuardRecorder::appendMemoryQuietly(const QString& text) {
    m_log.append(text, m_now());
}

// Fields go out as given: unlike the recording methods, this neither trims the note nor drops an
// empty one.
void GuardRecorder::writeEvent(const EventFields& fields) {
    writeEventLine(fields);
}

void GuardRecorder::writeEventLine(const EventFields& fields) {
    // Once closed, events are dropped silently.
    if (!m_eventFileClosed)
        m_events.write(fields);
}

QString cameraSessionText(const QString& note, const L10n& l10n) {
    static const QString interrupted = QStringLiteral("interrupted:");
    static const QString runtime = QStringLiteral("runtime:");
    // The whole note is handed over, prefix included.
    if (note.startsWith(interrupted))
        return l10n.cameraInterrupted(note);
    // An exact match: "resumed:x" would come back unchanged.
    if (note == QLatin1String("resumed"))
        return l10n.cameraResumed();
    // Only the rest is handed over: "runtime:abc" passes "abc".
    if (note.startsWith(runtime))
        return l10n.cameraRuntime(note.mid(runtime.size()));
    return note;
}

} // namespace somvale
