#include "controller/system_log.h"

namespace somvale {

Q_LOGGING_CATEGORY(monitorLog, "app.somvale.monitor", QtInfoMsg)

void CategorySystemLog::info(const QString& line) {
    qCInfo(monitorLog).noquote() << line;
}

} // namespace somvale
