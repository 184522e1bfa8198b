#pragma once

#include "screen_view.h"

#include <QString>
#include <QStringList>

namespace somvale {

// The phone status page: its rows, each one composed line, re-read on every controller change, and the
// battery level, read when the page appears and on every change the device reports.
class StatusView : public somvale::ScreenView {
    Q_OBJECT
    QML_ELEMENT
    // Rows from the version to the monitor score.
    Q_PROPERTY(QStringList upperRows READ upperRows NOTIFY changed)
    Q_PROPERTY(bool showsHealthReason READ showsHealthReason NOTIFY changed)
    Q_PROPERTY(QString healthReason READ healthReason NOTIFY changed)
    // Rows from the interval to the cloud key.
    Q_PROPERTY(QStringList lowerRows READ lowerRows NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)

public:
    explicit StatusView(QObject* parent = nullptr);

    [[nodiscard]] QStringList upperRows() const;
    [[nodiscard]] bool showsHealthReason() const;
    [[nodiscard]] QString healthReason() const;
    [[nodiscard]] QStringList lowerRows() const;
    [[nodiscard]] QString detail() const;

    // Reads the battery now and from then on follows the device's reports.
    Q_INVOKABLE void readBattery();

private:
    void takeBattery();

    double m_battery = -1;
    QMetaObject::Connection m_batteryConnection;
};

} // namespace somvale
