#include "app/one_window.h"

#include "support/private_dbus.h"
#include "support/test_registry.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>
#include <QWindow>

using namespace somvale;
using somvale::test::PrivateDBus;

namespace {

QDBusMessage activateCall() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1StringView(OneWindow::busName), QLatin1StringView(OneWindow::objectPath),
        QLatin1StringView(OneWindow::interfaceName), QStringLiteral("Activate"));
    call << QVariantMap();
    return call;
}

} // namespace

class TestOneWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The running program owns the name; a second launch's ask, from a connection of its own, brings
    // the minimised window back, visible, and is answered once it is.
    void askOfASecondLaunchShowsTheWindow() {
        PrivateDBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        QWindow window;
        window.resize(320, 200);
        window.showMinimized();
        QVERIFY(window.windowStates() & Qt::WindowMinimized);
        const OneWindow served(bus.connect(QStringLiteral("program")), &window, true);

        QDBusConnection second = bus.connect(QStringLiteral("second launch"));
        QTRY_VERIFY(second.interface()->isServiceRegistered(QLatin1StringView(OneWindow::busName)));
        const QDBusPendingCall asked = second.asyncCall(activateCall(), 10000);
        QTRY_VERIFY(asked.isFinished());
        QVERIFY2(!asked.isError(), qPrintable(asked.error().message()));
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
        QVERIFY(window.isVisible());
    }

    // A program drawn offscreen (a service on a board) has no window to show, and says so; the window
    // stays as it was.
    void offscreenProgramAnswersThatItHasNoWindow() {
        PrivateDBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        QWindow window;
        window.showMinimized();
        const OneWindow served(bus.connect(QStringLiteral("program")), &window, false);
        QDBusConnection second = bus.connect(QStringLiteral("second launch"));
        QTRY_VERIFY(second.interface()->isServiceRegistered(QLatin1StringView(OneWindow::busName)));
        const QDBusPendingCall asked = second.asyncCall(activateCall(), 10000);
        QTRY_VERIFY(asked.isFinished());
        QCOMPARE(asked.error().name(), QLatin1StringView(OneWindow::noWindowError));
        QVERIFY(window.windowStates() & Qt::WindowMinimized);
    }

    // With no program on the bus, or no bus at all, a second launch learns at once that nobody answered.
    void askWithNobodyToAnswer() {
        PrivateDBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.error()));
        QCOMPARE(OneWindow::askRunningToShow(bus.connect(QStringLiteral("second launch")), 10000),
                 OneWindow::Answer::none);
        QCOMPARE(OneWindow::askRunningToShow(QDBusConnection(QString()), 10000), OneWindow::Answer::none);
    }
};

SOMVALE_TEST(TestOneWindow)
#include "test_one_window.moc"
