#pragma once

#include "controller/system_log.h"

#include <QStringList>

namespace somvale::test {

// Keeps the mirrored lines instead of writing them to the system log: every line in `lines`, and the
// detail and critical ones also apart (what the output shows by default is `lines` less `details`).
class RecordingSystemLog final : public SystemLog {
public:
    QStringList lines;
    QStringList details;
    QStringList criticals;
    void info(const QString& line) override { lines.append(line); }
    void detail(const QString& line) override {
        lines.append(line);
        details.append(line);
    }
    void critical(const QString& line) override {
        lines.append(line);
        criticals.append(line);
    }
};

} // namespace somvale::test
