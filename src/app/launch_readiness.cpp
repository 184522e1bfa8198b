#include "launch_readiness.h"

#include "controller/guard_surface.h"
#include "platform/desktop/systemd_notifier.h"

#include <QTimer>

#include <memory>

namespace somvale {

void tellReadyOnceLaunched(SystemdNotifier& notifier, GuardSurface& surface, bool autoStartGuard,
                           std::chrono::milliseconds limit) {
    if (!autoStartGuard) {
        notifier.ready();
        return;
    }
    QObject::connect(&surface, &GuardSurface::phaseChanged, &notifier, [&notifier, &surface] {
        if (surface.phase() == GuardPhase::guarding)
            notifier.ready();
    });
    // The first start ends when busy falls back; a failed one is the controller's to try again.
    auto startBegun = std::make_shared<bool>(false);
    QObject::connect(&surface, &GuardSurface::busyChanged, &notifier, [&notifier, &surface, startBegun] {
        if (surface.busy())
            *startBegun = true;
        else if (*startBegun)
            notifier.ready();
    });
    QTimer::singleShot(limit, &notifier, &SystemdNotifier::ready);
}

} // namespace somvale
