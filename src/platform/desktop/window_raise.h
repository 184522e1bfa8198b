#pragma once

class QWindow;

namespace somvale {

class DesktopNotifier;

// Brings `window` forward whenever the sleeper opens one of the notifier's notifications: out of the
// minimised state (a maximised or full-screen window stays so), raised, and asked to be active.
// Ends when either of them goes away. GUI thread only.
void raiseWindowOnOpen(DesktopNotifier& notifier, QWindow& window);

} // namespace somvale
