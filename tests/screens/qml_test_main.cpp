/*
 * Runs the QML tests of the screens. Qt Quick Test calls applicationAvailable() once,
 * qmlEngineAvailable() for each engine, and cleanupTestCase() at the end, where warnings counted
 * by the message handler turn into a failing exit code. The harness and the type registrations are
 * shared by all engines of the run.
 */
#include "app/cjk_font.h"
#include "fake_guard_surface.h"
#include "screens/screens.h"
#include "test_harness.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QtQuickTest>

#include <atomic>

using namespace somvale;

namespace {

std::atomic<int> qmlWarnings{0};
QtMessageHandler previousHandler = nullptr;

// Any warning that QML reports (it names a .qml file) fails the run, also outside a test function.
void countQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Looks at the message text too, because the context's file may be null.
    const bool fromQml =
        (context.file && QByteArray(context.file).endsWith(".qml")) || message.contains(u".qml:");
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml)
        ++qmlWarnings;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

// Sets up every QML test engine: the screens' module and picture store, and the test types.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        QStandardPaths::setTestModeEnabled(true);
        Screens::useBasicStyle();
        useCjkFallbackFont();
        previousHandler = qInstallMessageHandler(countQmlWarnings);
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        Screens::linkTypes();
        engine->addImportPath(Screens::importPath());
        static test::TestHarness* harness = new test::TestHarness(qApp);
        // The engine takes ownership of its provider, so each engine gets a new one; the image
        // store behind them is shared.
        engine->addImageProvider(QLatin1StringView(ImageStore::providerName),
                                 new ImageStoreProvider(harness->images()));
        // A static initialiser runs once, so later engines do not register the types again.
        static const bool registered = [] {
            qmlRegisterType<test::FakeGuardSurface>("Somvale.Testing", 1, 0, "FakeGuardSurface");
            qmlRegisterSingletonInstance("Somvale.Testing", 1, 0, "Harness", harness);
            return true;
        }();
        Q_UNUSED(registered);
    }

    void cleanupTestCase() {
        if (qmlWarnings > 0) {
            qCritical("%d QML warning(s) during the run", qmlWarnings.load());
            std::exit(1);
        }
    }
};

QUICK_TEST_MAIN_WITH_SETUP(screens, Setup)

#include "qml_test_main.moc"
