#include "platform/desktop/desktop_device_info.h"
#include "platform/desktop/desktop_permissions.h"
#include "platform/desktop/desktop_screen_brightness.h"
#include "platform/desktop/desktop_settings_opener.h"
#include "platform/audio/desktop_system_sounds.h"
#include "platform/audio/wav_file.h"
#include "platform/desktop/vibrator.h"

#include "support/fake_audio.h"
#include "support/fake_dbus_object.h"
#include "support/fake_logind.h"
#include "support/fake_scheduler.h"
#include "support/private_dbus.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <set>

using namespace somvale;
using namespace somvale::test;
using namespace std::chrono_literals;

// QTest::addColumn accepts only types known to Qt's meta-object system, and both of these are
// columns in the tables below.
Q_DECLARE_METATYPE(somvale::PermissionStatus)
Q_DECLARE_METATYPE(somvale::AudioDevices::Inputs)

namespace {

// A small sysfs (or /dev) tree in a temporary folder: "a/b/c" → content.
class FixtureTree {
public:
    // Makes the missing folders, then replaces the whole content of the file, so a second write to
    // the same path is how a test changes a reading. QVERIFY returns from this helper only: after
    // a failed open the calling test is marked failed but still runs on.
    void write(const QString& relative, const QByteArray& content) {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    [[nodiscard]] QString root() const { return m_root.path(); }

private:
    // Deletes the folder when the tree is destroyed, so a tree is declared before the object that
    // reads from it.
    QTemporaryDir m_root;
};

// An empty scope writes no scope file at all, which is the normal case for a system battery here.
// Calling this again with the same name overwrites the capacity and leaves other files of that
// battery in place.
void addBattery(FixtureTree& tree, const QString& name, const QByteArray& capacity,
                const QByteArray& scope = {}) {
    tree.write(QStringLiteral("class/power_supply/%1/type").arg(name), "Battery\n");
    tree.write(QStringLiteral("class/power_supply/%1/capacity").arg(name), capacity);
    if (!scope.isEmpty())
        tree.write(QStringLiteral("class/power_supply/%1/scope").arg(name), scope);
}

// Runs at once up to the co_await and fills the answer when the request completes, so an empty
// optional means "still waiting". Both references are used after the first suspension; the
// permissions and the answer must outlive the request.
QCoro::Task<> requestInto(Permissions& permissions, CaptureMedia media, std::optional<bool>& answer) {
    auto request = permissions.requestAccess(media);
    answer = co_await request;
}

struct CountingVibrator final : Vibrator {
    int count = 0;
    void vibrate() override { ++count; }
};

// UPower's display device, standing on the private bus in place of the system bus.
class FakeUPower {
public:
    // The object and its GetAll answer are in place before the service name is claimed, so a
    // client that sees the name can already ask. The name is not claimed if the object could not
    // be registered.
    explicit FakeUPower(QDBusConnection connection)
        : m_connection(std::move(connection))
        , m_object(m_connection, QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice")) {
        m_object.on(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
                    [this](const QDBusMessage&) {
                        // The values are read at each call, so a test may change them before the
                        // reader exists and have them in the first answer. The reply is a single
                        // argument, the property map; 2u makes Type travel as an unsigned D-Bus
                        // integer.
                        return QList<QVariant>{QVariantMap{{QStringLiteral("IsPresent"), present.load()},
                                                           {QStringLiteral("Percentage"), percentage.load()},
                                                           {QStringLiteral("Type"), QVariant(2u)}}};
                    });
        running =
            m_object.isRegistered() && m_connection.registerService(QStringLiteral("org.freedesktop.UPower"));
    }
    // Takes percent, not a fraction: 12.5 is expected to come out as a level of 0.125. The value
    // is stored before the signal goes out, so a GetAll prompted by the signal already returns the
    // new one.
    void change(double value) {
        percentage = value;
        announce({{QStringLiteral("Percentage"), value}});
    }
    // Announces the presence alone, without the percentage, so the reader has to combine it with
    // what it learned earlier.
    void setPresent(bool value) {
        present = value;
        announce({{QStringLiteral("IsPresent"), value}});
    }
    // The last argument, the list of invalidated properties, stays empty because the new values
    // are sent along in the signal itself.
    void announce(const QVariantMap& changed) {
        m_object.emitSignal(QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"),
                            {QStringLiteral("org.freedesktop.UPower.Device"), changed, QStringList()});
    }
    FakeDBusObject& object() { return m_object; }

    // Atomic so that the GetAll handler and the test may touch these from different threads.
    std::atomic<bool> present = true;
    std::atomic<double> percentage = 64.0;
    // To be checked by a test before it relies on UPower answering; false means the object or the
    // name could not be registered.
    bool running = false;

private:
    // Must stay above the object: members are initialised in declaration order, and the object is
    // built on this connection.
    QDBusConnection m_connection;
    FakeDBusObject m_object;
};

} // namespace

// Brightness, device facts, permissions, system sounds and the settings opener of the desktop, over
// fixture trees and fake services on a private bus.
class TestDesktopDevices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and every row of its table, so no service name or recorded
    // call carries over. If the bus does not start, the test itself is not run.
    void init() {
        m_bus = std::make_unique<PrivateDBus>();
        QVERIFY2(m_bus->isRunning(), qPrintable(m_bus->error()));
    }
    // The fakes and the object under test are locals of the test function, so they are already
    // gone when the bus is taken down.
    void cleanup() { m_bus.reset(); }

    // With no class/backlight folder the level lives in the object alone, starting at full.
    void brightnessWithoutABacklightStaysInMemory() {
        FixtureTree sys;
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        DesktopScreenBrightness screen(m_bus->connect(QStringLiteral("system")), sys.root());
        QSignalSpy spy(&screen, &ScreenBrightness::brightnessChanged);
        QCOMPARE(screen.brightness(), 1.0);
        QVERIFY(screen.backlightName().isEmpty());
        screen.setBrightness(0.85);
        // Not a number is dropped: the level stays 0.85 and no signal is sent.
        screen.setBrightness(std::nan(""));
        QCOMPARE(screen.brightness(), 0.85);
        // Values outside 0 to 1 are clamped, so -2 becomes 0 and 7 becomes 1.
        screen.setBrightness(-2);
        QCOMPARE(screen.brightness(), 0.0);
        screen.setBrightness(7);
        QCOMPARE(screen.brightness(), 1.0);
        // One signal for each real change: 1 to 0.85, 0.85 to 0, and 0 to 1.
        QCOMPARE(spy.count(), 3);
        // Gives a stray call time to cross the bus; without the wait the empty list would prove
        // nothing.
        QTest::qWait(30);
        QVERIFY(logind.autoSession().calls(QStringLiteral("SetBrightness")).isEmpty());
    }

    void brightnessFollowsToTheBacklightAndIsRestored() {
        FixtureTree sys;
        // A raw register and a firmware backlight: the firmware one is preferred.
        sys.write(QStringLiteral("class/backlight/acpi_video0/type"), "raw\n");
        // This one stands at full, 10 of 10, so choosing it by mistake would show as a brightness
        // of 1.0 below.
        sys.write(QStringLiteral("class/backlight/acpi_video0/max_brightness"), "10\n");
        sys.write(QStringLiteral("class/backlight/acpi_video0/brightness"), "10\n");
        sys.write(QStringLiteral("class/backlight/intel_backlight/type"), "firmware\n");
        sys.write(QStringLiteral("class/backlight/intel_backlight/max_brightness"), "1000\n");
        sys.write(QStringLiteral("class/backlight/intel_backlight/brightness"), "400\n");
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        QVERIFY(logind.isRunning());
        {
            // The inner scope ends the object's life while the fake is still listening, because
            // the restoring call is sent when the object is destroyed.
            DesktopScreenBrightness screen(m_bus->connect(QStringLiteral("system")), sys.root());
            QCOMPARE(screen.backlightName(), QStringLiteral("intel_backlight"));
            // 400 of 1000, read from the files as the starting level.
            QCOMPARE(screen.brightness(), 0.4);
            screen.setBrightness(0.85);
            QCOMPARE(screen.brightness(), 0.85);
            screen.setBrightness(0.0001); // never fully dark through rounding
            // Both calls must have arrived before the scope ends; then the third one can only come
            // from the destruction.
            QTRY_COMPARE(logind.autoSession().calls(QStringLiteral("SetBrightness")).size(), 2);
        }
        QTRY_COMPARE(logind.autoSession().calls(QStringLiteral("SetBrightness")).size(), 3);
        const QList<QDBusMessage> calls = logind.autoSession().calls(QStringLiteral("SetBrightness"));
        QCOMPARE(calls[0].path(), QStringLiteral("/org/freedesktop/login1/session/auto"));
        // 0.85 of 1000 is 850, sent as an unsigned integer through logind's session object.
        QCOMPARE(calls[0].arguments(),
                 (QList<QVariant>{QStringLiteral("backlight"), QStringLiteral("intel_backlight"), 850u}));
        // 0.0001 of 1000 is 0.1, which would round to 0; the lowest step, 1, is sent instead.
        QCOMPARE(calls[1].arguments().at(2).toUInt(), 1u);
        QCOMPARE(calls[2].arguments().at(2).toUInt(), 400u); // the level found at start
    }

    // The panel has no type file and is used all the same, as the one recorded call shows. After
    // logind refuses that call the backlight is given up and the brightness carries on in memory.
    void aRefusedBacklightIsLeftAlone() {
        FixtureTree sys;
        sys.write(QStringLiteral("class/backlight/panel/max_brightness"), "255\n");
        sys.write(QStringLiteral("class/backlight/panel/brightness"), "255\n");
        FakeLogind logind(m_bus->connect(QStringLiteral("logind")));
        logind.refuseBrightness(true);
        DesktopScreenBrightness screen(m_bus->connect(QStringLiteral("system")), sys.root());
        screen.setBrightness(0.5);
        // The refusal comes back over the bus, so the name empties some time after setBrightness
        // has returned.
        QTRY_VERIFY(screen.backlightName().isEmpty());
        screen.setBrightness(0.6);
        QCOMPARE(screen.brightness(), 0.6);
        QTest::qWait(30);
        // Still only the refused call: 0.6 changed the level in memory and was not sent.
        QCOMPARE(logind.autoSession().calls(QStringLiteral("SetBrightness")).size(), 1);
    }

    // A null byte array means that the file does not exist, while a blank one is written and has
    // to be recognised as useless.
    void deviceModel_data() {
        QTest::addColumn<QByteArray>("dmi");
        QTest::addColumn<QByteArray>("deviceTree");
        QTest::addColumn<QString>("model");
        QTest::newRow("DMI product name")
            << QByteArray("ThinkPad X1 Carbon\n") << QByteArray() << QStringLiteral("ThinkPad X1 Carbon");
        // The text has 30 characters and the explicit length of 31 keeps the closing NUL, as
        // device tree strings have one. Without the length QByteArray would stop before it, and
        // the stripping would go untested.
        QTest::newRow("DMI wins over the device tree")
            << QByteArray("Mini PC\n") << QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31)
            << QStringLiteral("Mini PC");
        QTest::newRow("blank DMI falls back")
            << QByteArray("  \n") << QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31)
            << QStringLiteral("Raspberry Pi 4 Model B Rev 1.4");
        QTest::newRow("device tree without NUL")
            << QByteArray() << QByteArray("Pine64 PinePhone") << QStringLiteral("Pine64 PinePhone");
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QString();
    }
    void deviceModel() {
        QFETCH(QByteArray, dmi);
        QFETCH(QByteArray, deviceTree);
        QFETCH(QString, model);
        FixtureTree sys;
        // Tests for null, not for empty, to keep a missing file apart from a blank one.
        if (!dmi.isNull())
            sys.write(QStringLiteral("class/dmi/id/product_name"), dmi);
        if (!deviceTree.isNull())
            sys.write(QStringLiteral("firmware/devicetree/base/model"), deviceTree);
        QCOMPARE(DesktopDeviceInfo::readModel(sys.root()), model);
    }

    // A level of -1 stands for "no battery known". Each layout name selects the files that the
    // test writes on top of the mains supply.
    void sysfsBattery_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<float>("level");
        // The null layout points the reader at a folder that does not exist, whereas "mains" has
        // the folder but no battery in it.
        QTest::newRow("no power supplies") << QString() << -1.0f;
        QTest::newRow("mains only") << QStringLiteral("mains") << -1.0f;
        QTest::newRow("a battery") << QStringLiteral("battery") << 0.57f;
        QTest::newRow("a mouse battery does not count") << QStringLiteral("peripheral") << -1.0f;
        QTest::newRow("removed battery") << QStringLiteral("absent") << -1.0f;
        QTest::newRow("capacity above 100 is full") << QStringLiteral("over") << 1.0f;
    }
    void sysfsBattery() {
        QFETCH(QString, layout);
        QFETCH(float, level);
        FixtureTree sys;
        sys.write(QStringLiteral("class/power_supply/AC/type"), "Mains\n");
        if (layout == QStringLiteral("battery"))
            addBattery(sys, QStringLiteral("BAT0"), "57\n");
        if (layout == QStringLiteral("peripheral"))
            addBattery(sys, QStringLiteral("hidpp_battery_0"), "80\n", "Device\n");
        // The capacity of 0 would read as an empty battery, level 0; it is the present file that
        // must turn this into -1.
        if (layout == QStringLiteral("absent")) {
            addBattery(sys, QStringLiteral("BAT0"), "0\n");
            sys.write(QStringLiteral("class/power_supply/BAT0/present"), "0\n");
        }
        if (layout == QStringLiteral("over"))
            addBattery(sys, QStringLiteral("BAT1"), "104\n");
        QCOMPARE(DesktopDeviceInfo::readSysfsBattery(layout.isNull() ? sys.root() + QStringLiteral("/none")
                                                                     : sys.root()),
                 level);
    }

    // Polling is tied to the signal's connections: the timer exists only while something is
    // connected, and it fires every 60 seconds.
    void sysfsBatteryIsPolledOnlyWhileSomeoneListens() {
        FixtureTree sys;
        addBattery(sys, QStringLiteral("BAT0"), "80\n");
        FakeScheduler scheduler;
        DesktopDeviceInfo info(m_bus->connect(QStringLiteral("system")), scheduler, sys.root());
        QCOMPARE(info.batteryLevel(), 0.8f);
        QTest::qWait(30); // UPower's absence is known
        // With UPower missing the sysfs file is the source, yet no timer runs, because nothing is
        // connected to the signal.
        QCOMPARE(scheduler.pendingCount(), 0u);

        // Held by pointer so that the test can end the connection early; the spy is the only
        // listener.
        auto listener = std::make_unique<QSignalSpy>(&info, &DeviceInfo::batteryLevelChanged);
        QTRY_COMPARE(scheduler.pendingCount(), 1u);
        addBattery(sys, QStringLiteral("BAT0"), "79\n");
        // One second short of the period: the file already says 79, but it has not been read for
        // the listener yet.
        scheduler.advance(59s);
        QCOMPARE(listener->count(), 0);
        scheduler.advance(1s);
        QCOMPARE(listener->count(), 1);
        QCOMPARE(info.batteryLevel(), 0.79f);
        scheduler.advance(60s); // unchanged: no signal
        QCOMPARE(listener->count(), 1);
        // Destroying the spy drops the last connection, and the pending timer has to go with it.
        listener.reset();
        QTRY_COMPARE(scheduler.pendingCount(), 0u);
    }

    // Listeners that come and go, at every address the heap gives them, never lock the program up:
    // Qt shares its connection locks between objects, so one of them holds the battery's own lock
    // while it goes.
    void listenersThatComeAndGoNeverLockUp() {
        FixtureTree sys;
        addBattery(sys, QStringLiteral("BAT0"), "80\n");
        FakeScheduler scheduler;
        DesktopDeviceInfo info(m_bus->connect(QStringLiteral("system")), scheduler, sys.root());
        std::vector<std::unique_ptr<QObject>> listeners;
        // Many objects alive at once spread over many addresses, so that some of them share a lock
        // with the battery object.
        for (int i = 0; i < 1000; ++i) {
            listeners.push_back(std::make_unique<QObject>());
            QObject::connect(&info, &DeviceInfo::batteryLevelChanged, listeners.back().get(), [] {});
        }
        // A thousand listeners share a single timer.
        QTRY_COMPARE(scheduler.pendingCount(), 1u);
        // Each destroyed object disconnects itself and so reports back to the battery object; a
        // lock-up would hang the test here.
        listeners.clear();
        QTRY_COMPARE(scheduler.pendingCount(), 0u);
    }

    void upowerGivesTheBatteryAndItsChanges() {
        FixtureTree sys;
        addBattery(sys, QStringLiteral("BAT0"), "10\n"); // UPower wins over sysfs
        FakeUPower upower(m_bus->connect(QStringLiteral("upower")));
        QVERIFY(upower.running);
        FakeScheduler scheduler;
        DesktopDeviceInfo info(m_bus->connect(QStringLiteral("system")), scheduler, sys.root());
        // Connected before the event loop runs again, so the first answer from UPower is counted
        // as a change too.
        QSignalSpy spy(&info, &DeviceInfo::batteryLevelChanged);
        // 64 percent from UPower replaces the 10 percent from sysfs, which would have been 0.1.
        QTRY_COMPARE(info.batteryLevel(), 0.64f);
        QCOMPARE(scheduler.pendingCount(), 0u); // no polling while UPower reports
        upower.change(12.5);
        QTRY_COMPARE(info.batteryLevel(), 0.125f);
        // The two changes are 0.1 to 0.64 and 0.64 to 0.125.
        QCOMPARE(spy.count(), 2);
    }

    void upowerWithoutABatteryIsUnknown() {
        FixtureTree sys;
        FakeUPower upower(m_bus->connect(QStringLiteral("upower")));
        // Set before the reader is built, so that its very first GetAll reports no battery.
        upower.present = false;
        FakeScheduler scheduler;
        DesktopDeviceInfo info(m_bus->connect(QStringLiteral("system")), scheduler, sys.root());
        // The recorded call shows only that the question has arrived; the wait after it lets the
        // reply reach the reader. Without both, -1 might just be the value from before any answer.
        QTRY_COMPARE(upower.object().calls(QStringLiteral("GetAll")).size(), 1);
        QTest::qWait(30);
        QCOMPARE(info.batteryLevel(), -1.0f);
        QVERIFY(!info.systemVersion().contains(QStringLiteral("unknown")));

        // The battery appears in a change that names only its presence: the percentage reported
        // before counts.
        upower.setPresent(true);
        QTRY_COMPARE(info.batteryLevel(), 0.64f);
    }

    // The nodes are the files created in the device folder, and the openable ones are those that
    // the replaced access check lets through.
    void cameraAccess_data() {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QStringList>("openable");
        QTest::addColumn<bool>("simulated");
        QTest::addColumn<PermissionStatus>("status");
        // One node that opens is enough, even when an earlier one is refused.
        QTest::newRow("openable camera")
            << QStringList{QStringLiteral("video0"), QStringLiteral("video1")}
            << QStringList{QStringLiteral("video1")} << false << PermissionStatus::authorized;
        // Denied means that camera nodes exist but none opens; restricted, in the next row, means
        // that there is no camera node.
        QTest::newRow("nodes nobody may open")
            << QStringList{QStringLiteral("video0")} << QStringList() << false << PermissionStatus::denied;
        // "vide" lacks the last letter of the prefix, to catch a match that is too loose.
        QTest::newRow("no camera") << QStringList{QStringLiteral("snd"), QStringLiteral("vide")}
                                   << QStringList() << false << PermissionStatus::restricted;
        QTest::newRow("simulated camera")
            << QStringList() << QStringList() << true << PermissionStatus::authorized;
        QTest::newRow("simulated beats blocked nodes")
            << QStringList{QStringLiteral("video0")} << QStringList() << true << PermissionStatus::authorized;
    }
    void cameraAccess() {
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, openable);
        QFETCH(bool, simulated);
        QFETCH(PermissionStatus, status);
        FixtureTree dev;
        for (const QString& node : nodes)
            dev.write(node, {});
        std::set<QString> probed;
        DesktopPermissions::Options options;
        options.deviceFolder = dev.root();
        options.simulatedCamera = simulated;
        // Stands in for the real access check and notes each name it is asked about, so the test
        // can also see which nodes were probed.
        options.mayOpen = [&](const QString& path) {
            probed.insert(QFileInfo(path).fileName());
            return openable.contains(QFileInfo(path).fileName());
        };
        // A microphone is present in every row, so a camera status taken from it by mistake would
        // fail the denied and restricted rows.
        options.audioInputs = [] { return AudioDevices::Inputs::present; };
        DesktopPermissions permissions(options);
        QCOMPARE(permissions.status(CaptureMedia::camera), status);
        // Other devices in the folder must not even be probed, let alone counted.
        for (const QString& name : probed)
            QVERIFY2(name.startsWith(QStringLiteral("video")), qPrintable(name));

        std::optional<bool> answer;
        auto task = requestInto(permissions, CaptureMedia::camera, answer);
        QVERIFY(!answer); // through the event queue
        QTRY_VERIFY(answer.has_value());
        // The request knows only yes or no: denied and restricted both answer false.
        QCOMPARE(*answer, status == PermissionStatus::authorized);
    }

    // Leaves mayOpen unset, so the built-in check runs against real file permissions.
    void realAccessCheckOfANodeWithoutRights() {
        if (::geteuid() == 0)
            QSKIP("root may open every node; the table above covers the decision");
        FixtureTree dev;
        dev.write(QStringLiteral("video0"), {});
        // Readable but not writable counts as denied: the check wants both rights.
        QFile::setPermissions(dev.root() + QStringLiteral("/video0"), QFileDevice::ReadOwner);
        DesktopPermissions::Options options;
        options.deviceFolder = dev.root();
        QCOMPARE(DesktopPermissions(options).status(CaptureMedia::camera), PermissionStatus::denied);
        QFile::setPermissions(dev.root() + QStringLiteral("/video0"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(DesktopPermissions(options).status(CaptureMedia::camera), PermissionStatus::authorized);
    }

    // A missing input is restricted, not denied, and an unanswered server leaves the question
    // open.
    void microphoneNeedsAnInput_data() {
        QTest::addColumn<AudioDevices::Inputs>("inputs");
        QTest::addColumn<PermissionStatus>("status");
        QTest::newRow("input") << AudioDevices::Inputs::present << PermissionStatus::authorized;
        QTest::newRow("no input") << AudioDevices::Inputs::absent << PermissionStatus::restricted;
        QTest::newRow("server not answered yet")
            << AudioDevices::Inputs::unknown << PermissionStatus::notDetermined;
    }
    void microphoneNeedsAnInput() {
        QFETCH(AudioDevices::Inputs, inputs);
        QFETCH(PermissionStatus, status);
        DesktopPermissions::Options options;
        options.audioInputs = [&] { return inputs; };
        DesktopPermissions permissions(options);
        QCOMPARE(permissions.status(CaptureMedia::microphone), status);
        std::optional<bool> answer;
        auto task = requestInto(permissions, CaptureMedia::microphone, answer);
        // In the unknown row neither a scheduler nor a first-answer future is set, and the request
        // still ends, with false.
        QTRY_COMPARE(answer, std::optional<bool>(status == PermissionStatus::authorized));
    }

    // A request while the sound server has not answered waits for its first answer, and no longer
    // than the limit: a server that answers late gives its answer, one that never answers gives a
    // refusal that leaves the status undecided.
    void microphoneRequestWaitsForTheServersFirstAnswer_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("answers within the limit") << true;
        QTest::newRow("never answers") << false;
    }
    void microphoneRequestWaitsForTheServersFirstAnswer() {
        QFETCH(bool, answers);
        FakeScheduler scheduler;
        AudioDevices::Inputs inputs = AudioDevices::Inputs::unknown;
        QPromise<void> firstAnswer;
        firstAnswer.start();
        DesktopPermissions::Options options;
        options.scheduler = &scheduler;
        // Captured by reference, so the status follows the variable when the test changes it
        // later.
        options.audioInputs = [&] { return inputs; };
        options.audioInputsAnswered = [&] { return firstAnswer.future(); };
        DesktopPermissions permissions(options);
        std::optional<bool> answer;
        auto task = requestInto(permissions, CaptureMedia::microphone, answer);
        // The request is already waiting at this point, so the limit counts from here; one
        // millisecond before it there must be no answer.
        scheduler.advance(DesktopPermissions::firstAnswerLimit - std::chrono::milliseconds(1));
        QVERIFY(!answer);
        if (answers) {
            // The input is set before the promise is finished, because the finish wakes the
            // request, which then looks at the inputs again.
            inputs = AudioDevices::Inputs::present;
            firstAnswer.finish();
            QTRY_COMPARE(answer, std::optional<bool>(true));
            return;
        }
        // The last millisecond reaches the limit.
        scheduler.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(answer, std::optional<bool>(false));
        QCOMPARE(permissions.status(CaptureMedia::microphone), PermissionStatus::notDetermined);
        // A QPromise destroyed unfinished cancels its future; this ends it in the ordinary way
        // after the request is over.
        firstAnswer.finish();
    }

    // One tone: a quarter of a second or so, loud enough, starting and ending at silence (no click).
    void alertToneIsShortAndClickFree() {
        const std::optional<WavFile::Pcm> tone = WavFile::read(DesktopSystemSounds::alertToneWAV());
        QVERIFY(tone);
        QCOMPARE(tone->channels, 1);
        QCOMPARE(tone->bits, 16);
        // One channel of 16 bits makes two bytes per sample.
        const qsizetype samples = tone->samples.size() / 2;
        const double seconds = double(samples) / tone->rate;
        QVERIFY2(seconds > 0.1 && seconds < 0.5, qPrintable(QString::number(seconds)));
        auto sampleAt = [&](qsizetype i) {
            qint16 v;
            // Copied bytewise because the data is a plain byte array with no promise of alignment
            // for a 16-bit integer.
            std::memcpy(&v, tone->samples.constData() + i * 2, 2);
            return v / 32767.0;
        };
        double peak = 0;
        for (qsizetype i = 0; i < samples; ++i)
            peak = std::max(peak, std::abs(sampleAt(i)));
        // The ceiling is half of full scale with a little room for rounding: 16384 / 32767 is just
        // above 0.5.
        QVERIFY(peak > 0.3 && peak <= 0.501);
        QVERIFY(std::abs(sampleAt(0)) < 0.01);
        QVERIFY(std::abs(sampleAt(samples - 1)) < 0.01);
    }

    // Every tone goes to the player as that tone, played once: one sound, made at the first tone and
    // played again for the next; a sound that can no longer play (its sound thread ended) is made
    // afresh; a player that cannot make it leaves the call quiet but for a warning.
    void alertTonePlaysOnceThroughThePlayer_data() {
        // The calls column is the player's complete log in order, so an extra or missing step
        // fails the row. A sound is set to no repeats and full volume once, when it is made.
        QTest::addColumn<bool>("makes");
        QTest::addColumn<bool>("firstSoundPlays");
        QTest::addColumn<QStringList>("calls"); // for two tones
        QTest::addColumn<int>("warnings");
        const QStringList made{u"sound.make"_qs, u"sound.loops 0"_qs, u"sound.volume 1"_qs};
        const QStringList play{u"sound.play"_qs};
        QTest::newRow("plays") << true << true << made + play + play << 0;
        // The first tone makes a sound that fails to play, which gives the one warning. The second
        // tone tries that sound again, finds it dead, makes another and plays it.
        QTest::newRow("its sound thread ended") << true << false << made + play + play + made + play << 1;
        // Nothing is kept after a failed make, so each tone tries again and each gives its own
        // warning.
        QTest::newRow("no sound can be made")
            << false << true << QStringList{u"sound.make"_qs, u"sound.make"_qs} << 2;
    }
    void alertTonePlaysOnceThroughThePlayer() {
        QFETCH(bool, makes);
        QFETCH(bool, firstSoundPlays);
        QFETCH(QStringList, calls);
        QFETCH(int, warnings);
        auto log = std::make_shared<FakeAudioLog>();
        auto owned = std::make_unique<FakeAlarmPlayer>(log);
        // Ownership moves into the sounds object below; this reference stays valid as long as that
        // object lives.
        FakeAlarmPlayer& player = *owned;
        player.setMakeSucceeds(makes);
        player.setPlaySucceeds(firstSoundPlays);
        DesktopSystemSounds sounds(std::move(owned));
        // Every announced message must really come, or the test fails, so this also checks that
        // there are no fewer warnings than expected.
        for (int i = 0; i < warnings; ++i)
            QTest::ignoreMessage(QtWarningMsg, "the alert tone cannot be played");
        sounds.play(SystemSound::alertTone);
        QCOMPARE(player.lastWav(), DesktopSystemSounds::alertToneWAV());
        // Holds for sounds made from now on; the one already made keeps failing, as the second
        // row's log shows.
        player.setPlaySucceeds(true);
        sounds.play(SystemSound::alertTone);
        QCOMPARE(log->entries(), calls);
        // At most one sound is alive: the dead one was released when its successor was made.
        QCOMPARE(player.liveSounds(), makes ? 1 : 0);
    }

    void vibrationGoesToTheVibratorAndSettingsOpenNothing() {
        auto log = std::make_shared<FakeAudioLog>();
        CountingVibrator vibrator;
        // The vibrator is passed as a plain pointer and stays with the test, so it is declared
        // before the sounds.
        DesktopSystemSounds sounds(std::make_unique<FakeAlarmPlayer>(log), &vibrator);
        sounds.play(SystemSound::vibrate);
        QCOMPARE(vibrator.count, 1);
        DesktopSystemSounds silent(std::make_unique<FakeAlarmPlayer>(log));
        silent.play(SystemSound::vibrate); // no vibrator: nothing
        QCOMPARE(log->entries(), QStringList()); // and no sound
        // Pins the numbers behind the two names, so that reordering the enumeration cannot change
        // them unnoticed.
        QCOMPARE(static_cast<int>(SystemSound::alertTone), 1007);
        QCOMPARE(static_cast<int>(SystemSound::vibrate), 4095);

        DesktopSettingsOpener opener;
        // False tells the caller that no settings were opened.
        QVERIFY(!opener.openSystemSettings());
    }

private:
    std::unique_ptr<PrivateDBus> m_bus;
};

// The moc file included next is needed because this Q_OBJECT class is defined in a source file,
// not in a header.
SOMVALE_TEST(TestDesktopDevices)
#include "test_desktop_devices.moc"
