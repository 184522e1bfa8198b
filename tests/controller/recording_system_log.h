#pragma once

#include "controller/system_log.h"

#include <QStringList>

namespace somvale::test {

// Keeps the mirrored lines instead of writing them to the system log.
class RecordingSystemLog final : public SystemLog {
public:
    QStringList lines;
    void info(const QString& line) override { lines.append(line); }
};

} // namespace somvale::test
