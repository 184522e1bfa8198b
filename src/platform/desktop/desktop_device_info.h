#pragma once

#include "platform/desktop/device_info.h"
#include "platform/tasks/scheduler.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <optional>

namespace somvale {

// Device facts of a Linux machine. The model is the DMI product name, else the device-tree model; the
// system version is Qt's product version of the distribution. The battery comes from UPower's display
// device (system bus) when UPower answers, else from the first system battery under
// class/power_supply, which is polled once a minute while something listens for changes. The sysfs
// root is injectable for tests. GUI thread only.
class DesktopDeviceInfo final : public DeviceInfo {
    Q_OBJECT
public:
    DesktopDeviceInfo(QDBusConnection systemBus, Scheduler& scheduler,
                      QString sysfsRoot = QStringLiteral("/sys"), QObject* parent = nullptr);
    ~DesktopDeviceInfo() override;

    QString model() const override { return m_model; }
    QString systemVersion() const override;
    float batteryLevel() const override;

    // The model as the sysfs tree gives it: trimmed, a device-tree string without its trailing NUL.
    [[nodiscard]] static QString readModel(const QString& sysfsRoot);
    // The first system battery's capacity as 0 to 1, or -1 when there is none.
    [[nodiscard]] static float readSysfsBattery(const QString& sysfsRoot);

    static constexpr Scheduler::Duration pollInterval = std::chrono::minutes(1);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private Q_SLOTS:
    void onUPowerPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                   const QStringList& invalidated);

private:
    void readUPower();
    void applyUPower(const QVariantMap& properties);
    void updatePolling();
    void poll();
    void setLevel(float level);

    QDBusConnection m_systemBus;
    Scheduler& m_scheduler;
    QString m_sysfsRoot;
    QString m_model;
    // UPower's answer once it has given one (-1 without a battery).
    std::optional<float> m_upowerLevel;
    bool m_upowerPresent = false;
    float m_upowerPercentage = -1.0f; // the last reported, kept while no battery is present
    float m_lastReported = -1.0f;
    std::optional<Scheduler::TimerId> m_pollTimer;
};

} // namespace somvale
