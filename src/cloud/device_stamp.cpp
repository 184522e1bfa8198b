#include "device_stamp.h"

#include <QUuid>

namespace somvale::DeviceStamp {

namespace {
const QString fallbackKey = QStringLiteral("tirra.relay.device");
}

std::optional<QString> vendorIdentifier() {
    return std::nullopt;
}

QString current(Preferences& preferences) {
    return current(preferences, vendorIdentifier());
}

QString current(Preferences& preferences, const std::optional<QString>& vendor) {
    if (vendor && !vendor->isEmpty())
        return *vendor;
    if (auto stored = preferences.stringValue(fallbackKey); stored && !stored->isEmpty())
        return *stored;
    // The same upper-case 36-character form a vendor identifier has.
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Written at once, even inside a round's hold: the relay learns this id before the round ends, and
    // a crash before the hold's write would make the next launch present itself as another device.
    preferences.setString(fallbackKey, made);
    preferences.writeHeld();
    return made;
}

} // namespace somvale::DeviceStamp
