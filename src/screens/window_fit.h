#pragma once

#include <QObject>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace somvale {

// The window's size on the screen it opens on: the usual phone-like column where the screen has
// room for it, else the screen's free area less the window frame, and never below the size at
// which the docked button and the alarm bar still fit whole. Sizes are in logical pixels, so a
// scale factor is already in the screen's size.
class WindowFit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QSize minimumSize READ minimumSize CONSTANT)

public:
    explicit WindowFit(QObject* parent = nullptr)
        : QObject(parent) {}

    // The size the window opens at where the screen leaves it room.
    static constexpr QSize preferredSize{430, 900};
    // Room left around the window for its title bar and borders, which the free area does not count.
    static constexpr QSize frameAllowance{16, 48};

    [[nodiscard]] static QSize minimumSize();
    // The first size for a screen whose free area (without panels and docks) is `available`.
    [[nodiscard]] static QSize firstSize(QSize available);

    // The first size for the screen that `window` (a QWindow) is on; the preferred size without one.
    Q_INVOKABLE QSizeF firstSizeFor(QObject* window) const;
};

} // namespace somvale
