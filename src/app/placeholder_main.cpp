#include "cloud/app_secrets.h"
#include "core/interface_enums.h"
#include "platform/camera_backend_factory.h"
#include "policies/continuous_wear_policy.h"
#include "program_services.h"
#include "quit_on_signal.h"
#include "single_instance.h"
#include "text/l10n.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTextStream>

using namespace somvale;

// The program without its screens (a tree where src/screens is not built yet): it checks its rules,
// creates its services once, describes the configuration it would run with, and exits.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Somvale"));

    // Stops the program when the continuous-wear rule does not behave as the guard relies on.
    ContinuousWearPolicy::selfCheck();

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString refusal;
    const auto instanceLock = SingleInstance::claim(dataFolder, &refusal);
    if (!instanceLock) {
        QTextStream(stderr) << refusal << "\n";
        return 1;
    }

    QuitOnSignal quitOnSignal;
    ProgramServices services;

    const InfoDictionary& info = services.info();
    const L10n text(AppLanguage::en);
    const auto relay = AppSecrets::relayBaseURL(info);
    const bool simulated = !qEnvironmentVariable(simulatedCameraVariable).isEmpty();

    QTextStream out(stdout);
    out << text.versionFooter(info) << "\n"
        << "A bedside guard for a sleeper's PAP mask. The guard screens are not part of this build yet.\n"
        << "Data folder:  " << dataFolder << "\n"
        << "Settings:     " << QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) << "\n"
        << "Relay:        " << (relay ? relay->host() : QStringLiteral("off")) << "\n"
        << "Direct model: "
        << (AppSecrets::hasMinimaxKey(info) ? QStringLiteral("key configured") : QStringLiteral("no key"))
        << "\n"
        << "Camera:       "
        << (simulated ? QStringLiteral("simulated, from ") + qEnvironmentVariable(simulatedCameraVariable)
                      : QStringLiteral("the machine's cameras"))
        << "\n";
    return 0;
}
