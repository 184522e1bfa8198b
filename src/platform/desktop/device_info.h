#pragma once

#include <QObject>
#include <QString>

namespace somvale {

// The screens may rely on: every getter answers at once without blocking (empty text when unknown),
// batteryLevel() is 0 to 1 or -1 when unknown, and batteryLevelChanged fires on the GUI thread when the
// level changes while something is connected to it.
class DeviceInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString model READ model CONSTANT)
    Q_PROPERTY(QString systemVersion READ systemVersion CONSTANT)
    Q_PROPERTY(float batteryLevel READ batteryLevel NOTIFY batteryLevelChanged)
public:
    explicit DeviceInfo(QObject* parent = nullptr)
        : QObject(parent) {}

    [[nodiscard]] virtual QString model() const = 0;
    [[nodiscard]] virtual QString systemVersion() const = 0;
    [[nodiscard]] virtual float batteryLevel() const = 0;

Q_SIGNALS:
    void batteryLevelChanged();
};

} // namespace somvale
