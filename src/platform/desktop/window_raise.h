#pragma once

class QWindow;

namespace somvale {

class DesktopNotifier;

// Shows `window` where the user looks: not minimised (a maximised or full-screen window stays so),
// visible, above the others, with the focus as far as the window system lets a program take it.
void bringToFront(QWindow& window);

// Brings `window` to the front whenever the sleeper opens one of the notifier's notifications. Ends
// when either of them goes away. GUI thread only.
void raiseWindowOnOpen(DesktopNotifier& notifier, QWindow& window);

} // namespace somvale
