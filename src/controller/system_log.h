#pragma once

#include <QLoggingCategory>
#include <QString>

namespace somvale {

// The system-log category of the guard's session lines: "app.somvale.monitor", info level.
Q_DECLARE_LOGGING_CATEGORY(monitorLog)
// The per-round detail lines (token usage, telemetry): "somvale.telemetry", debug level, off unless
// QT_LOGGING_RULES="somvale.telemetry.debug=true" turns it on, so a journal gets one line per round.
Q_DECLARE_LOGGING_CATEGORY(telemetryLog)

// Where every session-log line is mirrored. The real one writes to the categories above; tests record.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void info(const QString& line) = 0;
    // A per-round detail that the output leaves out by default.
    virtual void detail(const QString& line) = 0;
    // A line the sleeper must not miss (nothing can detect or wake tonight).
    virtual void critical(const QString& line) = 0;
};

// One entry per line, the text as it is (no quoting).
class CategorySystemLog final : public SystemLog {
public:
    void info(const QString& line) override;
    void detail(const QString& line) override;
    void critical(const QString& line) override;
};

} // namespace somvale
