#pragma once

#include "platform/desktop/device_info.h"

namespace somvale::test {

// Device facts the test sets; setBatteryLevel() reports the change like the platform.
class FakeDeviceInfo final : public DeviceInfo {
public:
    // Knobs.
    QString deviceModel = QStringLiteral("Test Board");
    QString version = QStringLiteral("12");

    // Records.
    mutable int batteryReads = 0;

    QString model() const override { return deviceModel; }
    QString systemVersion() const override { return version; }
    float batteryLevel() const override {
        ++batteryReads;
        return m_battery;
    }

    void setBatteryLevel(float level) {
        m_battery = level;
        Q_EMIT batteryLevelChanged();
    }

private:
    float m_battery = -1.0f;
};

} // namespace somvale::test
