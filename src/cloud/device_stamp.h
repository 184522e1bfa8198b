#pragma once

#include "platform/files/preferences.h"

#include <QString>

#include <optional>

namespace somvale::DeviceStamp {

// The stable device identifier sent (hashed) to the relay: the platform's identifier for this app's
// vendor when it gives one, else a UUID text kept under "tirra.relay.device", made on first need.
// Never empty.
[[nodiscard]] QString current(Preferences& preferences);
// The same with the vendor identifier given; this platform has none (see vendorIdentifier()).
[[nodiscard]] QString current(Preferences& preferences, const std::optional<QString>& vendorIdentifier);
// The platform's per-vendor device identifier: none on a desktop.
[[nodiscard]] std::optional<QString> vendorIdentifier();

} // namespace somvale::DeviceStamp
