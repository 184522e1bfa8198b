#include "window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace somvale {

QSize WindowFit::minimumSize() {
    // The narrowest column the pages are laid out for, and room for the docked button above the
    // alarm bar's three-line headline and its button, with a strip of the page between them.
    return {320, 440};
}

QSize WindowFit::firstSize(QSize available) {
    const QSize room = available - frameAllowance;
    const QSize least = minimumSize();
    return {std::max(least.width(), std::min(preferredSize.width(), room.width())),
            std::max(least.height(), std::min(preferredSize.height(), room.height()))};
}

QSizeF WindowFit::firstSizeFor(QObject* window) const {
    const auto* shown = qobject_cast<QWindow*>(window);
    QScreen* screen = shown && shown->screen() ? shown->screen() : QGuiApplication::primaryScreen();
    return QSizeF(screen ? firstSize(screen->availableGeometry().size()) : preferredSize);
}

} // namespace somvale
