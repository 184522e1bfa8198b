#pragma once

#include "devices/torch_report.h"

#include <QCoroTask>

namespace somvale {

// The stand-alone rear torch used outside a night (the user tries the level). Results come back as
// reports, never thrown; callers resume through the event queue, in call order.
class TorchTester {
public:
    virtual ~TorchTester() = default;

    // Lights the back torch at `level`, or switches it off.
    [[nodiscard]] virtual QCoro::Task<TorchReport> apply(bool enabled, float level) = 0;
    // Torch off and the tester's own session dropped, so the camera service can take the back camera.
    [[nodiscard]] virtual QCoro::Task<TorchReport> shutdown() = 0;
};

} // namespace somvale
