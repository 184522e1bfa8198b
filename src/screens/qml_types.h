#pragma once

#include "controller/guard_surface.h"

#include <QtQml/qqmlregistration.h>

namespace somvale {

// The controller surface as a QML type: pages declare `required property GuardSurface surface` and
// compare with its enums (GuardSurface.Guarding). Made only by the program.
struct GuardSurfaceForeign {
    Q_GADGET
    QML_FOREIGN(somvale::GuardSurface)
    QML_NAMED_ELEMENT(GuardSurface)
    QML_UNCREATABLE("The controller is made by the program and handed down")
};

} // namespace somvale
