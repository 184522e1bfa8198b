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
    preferences.setString(fallbackKey, made);
    return made;
}

} // namespace somvale::DeviceStamp
