#pragma once

#include <chrono>

namespace somvale {

class GuardSurface;
class SystemdNotifier;

// When the launch counts as done for systemd (READY=1): once the window is up; with the launch argument,
// once the first night runs or its first start has ended without one (the night is then tried again
// while the program runs). Never later than `limit` after this call, well inside systemd's start
// time-out, so a start that hangs costs no restart loop. Both must outlive the launch.
void tellReadyOnceLaunched(SystemdNotifier& notifier, GuardSurface& surface, bool autoStartGuard,
                           std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace somvale
