/*
 * Routes each kind of line to a logging category and severity; noquote() keeps QDebug from adding
 * quotes and escapes to the text.
 */
#include "controller/system_log.h"

namespace somvale {

Q_LOGGING_CATEGORY(monitorLog, "app.somvale.monitor", QtInfoMsg)

Q_LOGGING_CATEGORY(telemetryLog, "somvale.telemetry", QtInfoMsg)

void CategorySystemLog::info(const QString& line) {
    qCInfo(monitorLog).noquote() << line;
}

void CategorySystemLog::detail(const QString& line) {
    qCDebug(telemetryLog).noquote() << line;
}

void CategorySystemLog::critical(const QString& line) {
    qCCritical(monitorLog).noquote() << line;
}

} // namespace somvale
