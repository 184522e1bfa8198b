/*
 * Reports a machine's model, system version and battery level, the last from one of two sources.
 * UPower is asked once at construction and then followed through its change signals; both paths
 * lead to applyUPower, which stores a level that from then on replaces the sysfs files as the
 * source. Until then the sysfs battery is read on demand, and polled just while
 * batteryLevelChanged has a listener. Both sources report through setLevel, which compares with
 * the last reported level so that an unchanged one emits nothing.
 */
#include "platform/desktop/desktop_device_info.h"

#include "platform/desktop/dbus_reply.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace somvale {

namespace {

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString displayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

} // namespace

DesktopDeviceInfo::DesktopDeviceInfo(QDBusConnection systemBus, Scheduler& scheduler, QString sysfsRoot,
                                     QObject* parent)
    : DeviceInfo(parent)
    , m_systemBus(std::move(systemBus))
    , m_scheduler(scheduler)
    , m_sysfsRoot(std::move(sysfsRoot))
    , m_model(readModel(m_sysfsRoot)) {
    // Stored directly rather than through setLevel: this is the starting value, not a change, and
    // later levels are compared with it.
    m_lastReported = readSysfsBattery(m_sysfsRoot);
    // Subscribed before readUPower asks for the current values, so that a change between the two
    // is not lost.
    m_systemBus.connect(upowerService, displayDevicePath, propertiesInterface,
                        QStringLiteral("PropertiesChanged"), this,
                        SLOT(onUPowerPropertiesChanged(QString, QVariantMap, QStringList)));
    readUPower();
}

DesktopDeviceInfo::~DesktopDeviceInfo() {
    if (m_pollTimer)
        m_scheduler.cancel(*m_pollTimer);
}

QString DesktopDeviceInfo::readModel(const QString& sysfsRoot) {
    const QString product =
        QString::fromUtf8(readSmallFile(sysfsRoot + QStringLiteral("/class/dmi/id/product_name"))).trimmed();
    if (!product.isEmpty())
        return product;
    QByteArray tree = readSmallFile(sysfsRoot + QStringLiteral("/firmware/devicetree/base/model"));
    // A device-tree string property ends in NUL; anything after the first NUL is not part of it.
    const qsizetype nul = tree.indexOf('\0');
    if (nul >= 0)
        tree.truncate(nul);
    return QString::fromUtf8(tree).trimmed();
}

// The first battery by name with a readable capacity wins; several are not combined. Where the
// capacity is not a number the search goes on, and -1 is left for no usable battery. A capacity of
// 57 gives 0.57, and 104 is clamped to 100 and gives 1.0.
float DesktopDeviceInfo::readSysfsBattery(const QString& sysfsRoot) {
    const QString classFolder = sysfsRoot + QStringLiteral("/class/power_supply");
    for (const QString& name :
         QDir(classFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString folder = classFolder + QLatin1Char('/') + name + QLatin1Char('/');
        if (readSmallFile(folder + QStringLiteral("type")).trimmed() != "Battery")
            continue;
        // A mouse's or headset's battery says scope Device; the machine's own has no scope or System.
        if (readSmallFile(folder + QStringLiteral("scope")).trimmed() == "Device")
            continue;
        // A battery without this file reads as empty, not "0", and so counts as present.
        if (readSmallFile(folder + QStringLiteral("present")).trimmed() == "0")
            continue;
        bool ok = false;
        const int capacity = readSmallFile(folder + QStringLiteral("capacity")).trimmed().toInt(&ok);
        if (ok)
            return static_cast<float>(std::clamp(capacity, 0, 100)) / 100.0f;
    }
    return -1.0f;
}

QString DesktopDeviceInfo::systemVersion() const {
    const QString version = QSysInfo::productVersion();
    return version == QStringLiteral("unknown") ? QString() : version;
}

float DesktopDeviceInfo::batteryLevel() const {
    // A stored -1 counts too: once UPower has said there is no battery, sysfs is not asked any
    // more.
    if (m_upowerLevel)
        return *m_upowerLevel;
    return readSysfsBattery(m_sysfsRoot);
}

void DesktopDeviceInfo::readUPower() {
    QDBusMessage call = QDBusMessage::createMethodCall(upowerService, displayDevicePath, propertiesInterface,
                                                       QStringLiteral("GetAll"));
    call << deviceInterface;
    // Without UPower no answer comes, and the sysfs battery stays in use.
    whenAnswered(this, m_systemBus.asyncCall(call, desktopCallTimeoutMs), [this](const QVariant& argument) {
        applyUPower(argument.canConvert<QDBusArgument>()
                        ? qdbus_cast<QVariantMap>(argument.value<QDBusArgument>())
                        : argument.toMap());
    });
}

// Takes a full set or just the properties that changed; what is absent keeps its earlier value.
// With 80 reported, IsPresent false gives -1, and a later IsPresent true alone gives 0.8 again.
void DesktopDeviceInfo::applyUPower(const QVariantMap& properties) {
    if (properties.contains(QStringLiteral("IsPresent")))
        m_upowerPresent = dbusUnwrapped(properties.value(QStringLiteral("IsPresent"))).toBool();
    if (properties.contains(QStringLiteral("Percentage"))) {
        const double percentage = dbusUnwrapped(properties.value(QStringLiteral("Percentage"))).toDouble();
        // NaN would pass through the clamp, and as it never equals itself setLevel would emit on
        // each call.
        m_upowerPercentage = std::isfinite(percentage)
                                 ? static_cast<float>(std::clamp(percentage, 0.0, 100.0) / 100.0)
                                 : -1.0f;
    }
    // A battery that appears in a change of its own shows the percentage reported before it.
    m_upowerLevel = m_upowerPresent ? m_upowerPercentage : -1.0f;
    // Runs after the level is stored, since a stored level is what ends the sysfs polling.
    updatePolling();
    setLevel(*m_upowerLevel);
}

void DesktopDeviceInfo::onUPowerPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                  const QStringList& invalidated) {
    if (interface != deviceInterface)
        return;
    // An invalidated property is named without its new value, so the values have to be fetched
    // again.
    if (invalidated.contains(QStringLiteral("Percentage")) ||
        invalidated.contains(QStringLiteral("IsPresent")))
        readUPower();
    if (!changed.isEmpty())
        applyUPower(changed);
}

// Qt calls these two with a lock of its own held, one that a listener's destruction can share with this
// object: asking who listens from inside them can deadlock. The polling is looked at again afterwards,
// from the event loop.
void DesktopDeviceInfo::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&DeviceInfo::batteryLevelChanged))
        QMetaObject::invokeMethod(this, &DesktopDeviceInfo::updatePolling, Qt::QueuedConnection);
}

void DesktopDeviceInfo::disconnectNotify(const QMetaMethod& signal) {
    // An invalid method means "everything was disconnected".
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&DeviceInfo::batteryLevelChanged))
        QMetaObject::invokeMethod(this, &DesktopDeviceInfo::updatePolling, Qt::QueuedConnection);
}

void DesktopDeviceInfo::updatePolling() {
    const bool wanted =
        !m_upowerLevel && isSignalConnected(QMetaMethod::fromSignal(&DeviceInfo::batteryLevelChanged));
    if (wanted && !m_pollTimer) {
        // The last reported level may date from before anyone listened; reading it afresh makes
        // the first poll report just what changed since polling began.
        m_lastReported = readSysfsBattery(m_sysfsRoot);
        m_pollTimer = m_scheduler.schedule(
            pollInterval, this, [this] { poll(); }, true);
    } else if (!wanted && m_pollTimer) {
        m_scheduler.cancel(*m_pollTimer);
        m_pollTimer.reset();
    }
}

void DesktopDeviceInfo::poll() {
    // A listener that went away with its own destruction is noticed here.
    updatePolling();
    // updatePolling may just have cancelled the timer, and then either UPower has become the
    // source or nobody listens.
    if (m_pollTimer)
        setLevel(readSysfsBattery(m_sysfsRoot));
}

void DesktopDeviceInfo::setLevel(float level) {
    if (level == m_lastReported)
        return;
    m_lastReported = level;
    Q_EMIT batteryLevelChanged();
}

} // namespace somvale
