/*
 * Restores, shows, raises and activates a window, directly or on each openRequested signal.
 */
#include "platform/desktop/window_raise.h"

#include "platform/desktop/desktop_notifier.h"

#include <QWindow>

namespace somvale {

void bringToFront(QWindow& window) {
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.setVisible(true);
    window.raise();
    window.requestActivate();
}

void raiseWindowOnOpen(DesktopNotifier& notifier, QWindow& window) {
    // The window as context object ends the connection when it is destroyed, so the captured
    // reference is not used afterwards.
    QObject::connect(&notifier, &DesktopNotifier::openRequested, &window, [&window] { bringToFront(window); });
}

} // namespace somvale
