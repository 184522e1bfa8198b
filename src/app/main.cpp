#include "base_directories.h"
#include "bus_probe.h"
#include "cjk_font.h"
#include "cloud/secrets_file_watch.h"
#include "cloud/secrets_info_dictionary.h"
#include "command_line.h"
#include "controller/guard_model.h"
#include "launch_readiness.h"
#include "controller/night_lifecycle.h"
#include "one_window.h"
#include "platform/audio/pulse_loop.h"
#include "platform/console/console_output.h"
#include "platform/files/info_dictionary.h"
#include "platform/camera/qt_camera_backend.h"
#include "platform/desktop/systemd_notifier.h"
#include "platform/desktop/window_raise.h"
#include "policies/continuous_wear_policy.h"
#include "process_setup.h"
#include "program_end.h"
#include "program_services.h"
#include "quit_on_signal.h"
#include "records/records_queue.h"
#include "screens/screens.h"
#include "self_test.h"
#include "single_instance.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <optional>
#include <unistd.h>

using namespace somvale;

namespace {

QStringList argumentsAfterName(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Runs the self-test once the event loop runs, and ends the program with its verdict.
QCoro::Task<> runSelfTest(SelfTest* test, QPointer<QObject> root, QPointer<GuardModel> model,
                          Scheduler* scheduler) {
    bool passed = false;
    try {
        auto run = test->run(root.data(), model.data(), scheduler);
        passed = co_await run;
    } catch (const std::exception& error) {
        ConsoleOutput::process().error(QStringLiteral("self-test: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ConsoleOutput::process().error(QStringLiteral("self-test: an unknown failure"));
    }
    QCoreApplication::exit(passed ? 0 : 1);
}

// Ends `loop` once `task` has ended; a loop already gone is left alone.
QCoro::Task<> quitWhenDone(QCoro::Task<> task, std::shared_ptr<bool> done, QPointer<QEventLoop> loop) {
    try {
        co_await task;
    } catch (...) {
    }
    *done = true;
    if (loop)
        loop->quit();
}

// Runs the event loop until `task` has ended, `limit` at most; what it still waits for then is left.
void awaitWithin(QCoro::Task<> task, std::chrono::milliseconds limit) {
    QEventLoop loop;
    auto done = std::make_shared<bool>(false);
    auto watching = quitWhenDone(std::move(task), done, QPointer<QEventLoop>(&loop));
    if (*done)
        return;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The composition root: one instance per user, the real services on their threads, the one guard
// controller and the window of the screens over it.
int runProgram(int argc, char* argv[]) {
    // Everything the program prints goes through the output's own threads, Qt's messages included,
    // from the first line on: a blocked stdout or stderr never holds up the night.
    ConsoleOutput& output = ConsoleOutput::process();
    ConsoleOutput::takeQtMessages();

    // Help and the version are answered before anything starts: no window system, no lock.
    const QStringList arguments = argumentsAfterName(argc, argv);
    const CommandLine asked = CommandLine::read(arguments);
    if (asked.action == CommandLine::Action::help) {
        output.out(CommandLine::usage());
        return 0;
    }
    if (asked.action == CommandLine::Action::version) {
        output.out(CommandLine::versionLine(
            BuildInfoDictionary().value(QStringLiteral("CFBundleShortVersionString")).value_or(QString())));
        return 0;
    }

    ignoreRelativeBaseDirectories();
    // The self-test seals the program off from the user's folders, buses and devices before anything
    // reads the environment.
    std::optional<SelfTest> selfTest;
    if (arguments.contains(QLatin1StringView(SelfTest::argument)))
        selfTest.emplace();

    Screens::useBasicStyle();
    // Cards and text need no GPU: the scene graph renders on the GUI thread, without a GL render
    // thread that would meet a display going away at the same moment as the GUI thread does.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QtCameraBackend::keepDeviceListingOffTheSoundServer();
    if (const QString offscreen = ProcessSetup::useOffscreenWithoutDisplay(argc, argv); !offscreen.isEmpty())
        output.error(offscreen);
    for (const QString& line : BusProbe::setAsideSilentBuses())
        output.error(line);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Somvale"));
    // The desktop entry's id: the Wayland app id, which docks and task bars match with the entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.somvale.Somvale"));
    // QGuiApplication has taken out the options of Qt and of its window system; what is left must be
    // the program's own.
    const CommandLine left = CommandLine::read(argumentsAfterName(argc, argv));
    if (left.action == CommandLine::Action::refuse) {
        output.error(QStringLiteral("somvale: unknown option \"%1\"\n").arg(left.refused) +
                     CommandLine::usage());
        return 2;
    }
    if (selfTest && !selfTest->sealed()) {
        output.error(QStringLiteral("self-test: cannot make its temporary folders"));
        return 1;
    }

    // Stops the program when the continuous-wear rule does not behave as the guard relies on.
    ContinuousWearPolicy::selfCheck();
    useCjkFallbackFont();

    QString why;
    QString movedAside;
    SingleInstance::Refusal refusal = SingleInstance::Refusal::none;
    const auto instanceLock = SingleInstance::claim(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), &why, &refusal, &movedAside);
    if (refusal == SingleInstance::Refusal::running) {
        // The one window is the running program's: it is shown where the user looks, when it answers.
        switch (OneWindow::askRunningToShow(QDBusConnection::sessionBus(), OneWindow::askTimeoutMs)) {
        case OneWindow::Answer::shown:
            why += QStringLiteral(" Its window is brought to the front.");
            break;
        case OneWindow::Answer::noWindow:
            why += QStringLiteral(" It runs without a window (as the service does): stop it to use the window.");
            break;
        case OneWindow::Answer::none:
            break;
        }
        output.error(why);
        return 1;
    }
    // Without its data folder the program still guards, as on a full disk: the records fail quietly,
    // so this is said once, loudly, at the start.
    if (refusal == SingleInstance::Refusal::unusable)
        output.error(why + QStringLiteral(" NOTHING OF THIS NIGHT IS KEPT: no event log and no stills. "
                                          "The night is guarded all the same."));
    else if (refusal == SingleInstance::Refusal::unlocked)
        output.error(why + QStringLiteral(" The night is guarded and recorded without the single-instance lock: "
                                          "make sure no other copy runs."));
    QuitOnSignal quitOnSignal;
    // Under systemd: readiness, the watchdog's pings from this thread's event loop, and the stop.
    SystemdNotifier serviceManager;

    ProgramServices services;
    // A notification posted or withdrawn just before a quit signal reaches its server first.
    quitOnSignal.holdWhile([&services] { return services.notifier().calling(); }, std::chrono::seconds(2));
    GuardModel model(services.guardDependencies());
    // A display that goes away ends the program there and then: its end recorded and written first.
    const ProgramEnd displayGoneEnd([&model] { model.noteDisplayGone(); },
                                    [&services] {
                                        services.finishRecords();
                                        ConsoleOutput::process().flush(1000);
                                    });
    if (!movedAside.isEmpty())
        model.recordLaunchNote(movedAside);
    services.reportRecordsTo(model);
    // The night's life (the launch argument, sleep and wake) is the controller's, with or without screens.
    NightLifecycle nightLifecycle(model, services.lifecycle(), services.scheduler(),
                                  services.nightLifecycleSetup(model, left.autoStartGuard));
    // The settings panel follows secrets.json when it is edited while the program runs.
    SecretsFileWatch secretsWatch(SecretsInfoDictionary::defaultSecretsPath());
    QObject::connect(&secretsWatch, &SecretsFileWatch::changed, &model, &GuardModel::recheckCloudConfiguration);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    if (selfTest)
        selfTest->watchQmlMessages(*engine);
    Screens screens(*engine, services.screenDependencies(model, left.autoStartGuard));
    if (!screens.load(*engine)) {
        output.error(QStringLiteral("Somvale: the screens did not load."));
        return 1;
    }
    nightLifecycle.launched();
    QObject* root = engine->rootObjects().constLast();
    const OneWindow oneWindow(services.sessionBus(), qobject_cast<QWindow*>(root),
                              QGuiApplication::platformName() != QLatin1String("offscreen"));
    // Opening one of the program's notifications brings its window forward.
    if (auto* window = qobject_cast<QWindow*>(root))
        raiseWindowOnOpen(services.notifier(), *window);
    tellReadyOnceLaunched(serviceManager, model, left.autoStartGuard);

    if (selfTest)
        QMetaObject::invokeMethod(
            &app, [&] { runSelfTest(&*selfTest, root, &model, &services.scheduler()); },
            Qt::QueuedConnection);

    const int status = QGuiApplication::exec();
    // The window goes first, while the controller and the services it shows still exist.
    engine.reset();
    // The night's notifications go with the program, whichever way it ends (a quit signal's included),
    // as long as the notification server answers within the wait a quit gives a call on its way.
    awaitWithin(model.withdrawNotificationsAtQuit(), std::chrono::seconds(2));
    return status;
}

int main(int argc, char* argv[]) {
    // Before anything opens or makes a file.
    ProcessSetup::openClosedStandardStreams();
    ProcessSetup::keepNewFilesPrivate();
    const int status = runProgram(argc, argv);
    // The sound server's loops that live as long as the process (the device watch) end here too, so
    // that no thread of the program's own is still running, or ending, when main returns.
    const bool soundLoopsEnded = PulseLoop::endAll();
    // Every record is written and every service is gone. The output gets a moment to take the last
    // lines, never longer: a stream that takes nothing must not hold up the exit.
    ConsoleOutput::process().flush(1000);
    // A sound loop still stuck in a sound server that stopped answering holds the sound server's
    // client library, whose own teardown at exit would then abort in the middle of that call; a
    // records thread still inside a write the disk never finished holds the program's own state: such
    // a process ends here, without the teardown.
    if (!soundLoopsEnded || RecordsQueue::leftBehind())
        ::_exit(status);
    return status;
}
