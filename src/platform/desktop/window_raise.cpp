#include "platform/desktop/window_raise.h"

#include "platform/desktop/desktop_notifier.h"

#include <QWindow>

namespace somvale {

void raiseWindowOnOpen(DesktopNotifier& notifier, QWindow& window) {
    QObject::connect(&notifier, &DesktopNotifier::openRequested, &window, [&window] {
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
        window.raise();
        window.requestActivate();
    });
}

} // namespace somvale
