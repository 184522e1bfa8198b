#pragma once

#include <QLoggingCategory>
#include <QString>

namespace somvale {

// The system-log category of the guard's session lines: "app.somvale.monitor", info level.
Q_DECLARE_LOGGING_CATEGORY(monitorLog)

// Where every session-log line is mirrored. The real one writes to monitorLog; tests record.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void info(const QString& line) = 0;
};

// One info entry in monitorLog per line, the text as it is (no quoting).
class CategorySystemLog final : public SystemLog {
public:
    void info(const QString& line) override;
};

} // namespace somvale
