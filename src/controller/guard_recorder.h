#pragma once

#include "controller/event_record_writer.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace somvale {

class L10n;
class SessionLog;
class SystemLog;

// Records every noteworthy step twice: a session-log line (mirrored once to the system log) and an
// event line. Texts that reach it are the catalogue's and the round's own; callers never pass keys,
// tokens or request bodies. GUI thread only.
class GuardRecorder {
public:
    // All three must outlive the recorder; `now` stamps the session lines.
    GuardRecorder(SessionLog& log, SystemLog& systemLog, EventRecordWriter& events,
                  std::function<Moment()> now);

    // Both records of one step: nothing at all when the trimmed text is empty.
    void record(const QString& text, const QString& kind = QStringLiteral("lifecycle"),
                const std::optional<QString>& vote = std::nullopt, const QJsonObject& extras = {});
    // Both records of a per-round detail (token usage, telemetry), mirrored as a detail line.
    void recordDetail(const QString& text);
    // Both records of a warning the sleeper must not miss, mirrored as one critical line.
    void recordCritical(const QString& text, const QString& kind = QStringLiteral("lifecycle"));
    // Both records of one monitor round, kind "cycle".
    void recordRound(const QString& text, const std::optional<QString>& vote,
                     const std::optional<QString>& error, std::optional<std::int64_t> httpStatus,
                     const std::optional<QString>& sleepDay);
    // A session-log line and its system-log mirror only.
    void appendMemory(const QString& text);
    // The session-log line alone, without the system-log mirror (the launch line).
    void appendMemoryQuietly(const QString& text);
    // An event line only.
    void writeEvent(const EventFields& fields);
    // The program's end is recorded: the event file takes no line after it (what still arrives during
    // the exit goes to the session log and the output only), so its last line says that the app stopped.
    void closeEventFile() { m_eventFileClosed = true; }

private:
    enum class Mirror { info, detail, critical };
    void recordAs(Mirror mirror, const QString& text, const QString& kind, const std::optional<QString>& vote,
                  const QJsonObject& extras);
    void appendMemoryAs(Mirror mirror, const QString& text);
    void writeEventLine(const EventFields& fields);

    SessionLog& m_log;
    SystemLog& m_systemLog;
    EventRecordWriter& m_events;
    std::function<Moment()> m_now;
    bool m_eventFileClosed = false;
};

// The recorded text of one camera-session note: "interrupted:…" and "runtime:…" in the catalogue's
// words, "resumed" as the catalogue's resumed text, anything else unchanged.
[[nodiscard]] QString cameraSessionText(const QString& note, const L10n& l10n);

} // namespace somvale
