/*
 * Supplies the real data folder, clock, time zone and UUIDs that RecordsEnvironment falls back on
 * when a member is not replaced.
 */
#include "records_environment.h"

#include <QDateTime>
#include <QStandardPaths>

namespace somvale {

std::optional<QString> RecordsEnvironment::systemBaseFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Qt gives an empty string when it cannot determine the location.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

Moment RecordsEnvironment::systemNow() {
    return Moment::fromDateTime(QDateTime::currentDateTimeUtc());
}

QTimeZone RecordsEnvironment::systemTimeZone() {
    return QTimeZone::systemTimeZone();
}

QUuid RecordsEnvironment::systemUuid() {
    return QUuid::createUuid();
}

} // namespace somvale
