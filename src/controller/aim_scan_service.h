#pragma once

#include "policies/aim_scan.h"

#include <QCoroTask>
#include <QImage>

namespace somvale {

// The aim check of one decoded still, run off the GUI thread; the caller resumes on its own thread
// through the event queue. Decoding the JPEG (and treating an undecodable one as an aim miss) is the
// caller's step. Never throws.
class AimScanService {
public:
    virtual ~AimScanService() = default;

    [[nodiscard]] virtual QCoro::Task<AimScan> scan(QImage image) = 0;
};

} // namespace somvale
