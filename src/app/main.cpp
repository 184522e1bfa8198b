#include "cjk_font.h"
#include "controller/guard_model.h"
#include "platform/audio_thread.h"
#include "policies/continuous_wear_policy.h"
#include "program_services.h"
#include "quit_on_signal.h"
#include "screens/screens.h"
#include "self_test.h"
#include "single_instance.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTextStream>

#include <cstring>
#include <memory>
#include <optional>

using namespace somvale;

namespace {

bool hasArgument(int argc, char* argv[], const char* argument) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], argument) == 0)
            return true;
    return false;
}

// Runs the self-test once the event loop runs, and ends the program with its verdict.
QCoro::Task<> runSelfTest(SelfTest* test, QPointer<QObject> root, QPointer<GuardModel> model,
                          Scheduler* scheduler) {
    bool passed = false;
    try {
        auto run = test->run(root.data(), model.data(), scheduler);
        passed = co_await run;
    } catch (const std::exception& error) {
        QTextStream(stderr) << "self-test: " << error.what() << "\n";
    } catch (...) {
        QTextStream(stderr) << "self-test: an unknown failure\n";
    }
    QCoreApplication::exit(passed ? 0 : 1);
}

} // namespace

// The composition root: one instance per user, the real services on their threads, the one guard
// controller and the window of the screens over it.
int main(int argc, char* argv[]) {
    // The self-test seals the program off from the user's folders, buses and devices before anything
    // reads the environment.
    std::optional<SelfTest> selfTest;
    if (hasArgument(argc, argv, SelfTest::argument))
        selfTest.emplace();

    Screens::useBasicStyle();
    AudioThread::keepVideoBackendOffTheSoundServer();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Somvale"));
    if (selfTest && !selfTest->sealed()) {
        QTextStream(stderr) << "self-test: cannot make its temporary folders\n";
        return 1;
    }

    // Stops the program when the continuous-wear rule does not behave as the guard relies on.
    ContinuousWearPolicy::selfCheck();
    useCjkFallbackFont();

    QString refusal;
    const auto instanceLock =
        SingleInstance::claim(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), &refusal);
    if (!instanceLock) {
        QTextStream(stderr) << refusal << "\n";
        return 1;
    }
    QuitOnSignal quitOnSignal;

    ProgramServices services;
    GuardModel model(services.guardDependencies());

    auto engine = std::make_unique<QQmlApplicationEngine>();
    if (selfTest)
        selfTest->watchQmlMessages(*engine);
    Screens screens(*engine, services.screenDependencies(model, QCoreApplication::arguments()));
    if (!screens.load(*engine)) {
        QTextStream(stderr) << "Somvale: the screens did not load.\n";
        return 1;
    }
    QObject* root = engine->rootObjects().constLast();
    services.followWindow(qobject_cast<QWindow*>(root));

    if (selfTest)
        QMetaObject::invokeMethod(
            &app, [&] { runSelfTest(&*selfTest, root, &model, &services.scheduler()); },
            Qt::QueuedConnection);

    const int status = QGuiApplication::exec();
    // The window goes first, while the controller and the services it shows still exist.
    engine.reset();
    return status;
}
