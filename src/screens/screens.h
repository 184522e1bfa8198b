#pragma once

#include "controller/guard_surface.h"
#include "image_store.h"
#include "platform/desktop/app_lifecycle.h"
#include "platform/desktop/device_info.h"
#include "platform/files/info_dictionary.h"
#include "platform/desktop/permissions.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

class QQmlApplicationEngine;
class QQmlEngine;

namespace somvale {

class SceneReactions;
class ScreenFacts;

// Everything the screens need from the program. The pointers must outlive the Screens object; none
// may be null.
struct ScreenDependencies {
    GuardSurface* surface = nullptr;
    AppLifecycle* lifecycle = nullptr;
    DeviceInfo* device = nullptr;
    Permissions* permissions = nullptr;
    const InfoDictionary* info = nullptr;
    // Launched with "-autoStartGuard": the screens never ask for the aim preview.
    bool autoStartGuard = false;
};

// The screens' entry point for main():
//
//     QQmlApplicationEngine engine;
//     Screens screens(engine, deps);      // image provider, import path, lifecycle reactions
//     if (!screens.load(engine)) return 1; // Main.qml with the controller as a required property
//
// load() creates the window from qrc:/qt/qml/Somvale/Screens/qml/Main.qml with the required properties
// `surface` (the GuardSurface) and `facts`, in the Qt Quick Controls Basic style, and starts the
// home screen's aim-preview requests (the night's own life is the controller's NightLifecycle).
// The root object offers openRoute(route) with route "status", "baseline" or "logs" and closePages(),
// so a self-test can visit every page.
class Screens : public QObject {
    Q_OBJECT

public:
    Screens(QQmlEngine& engine, ScreenDependencies dependencies, QObject* parent = nullptr);
    ~Screens() override;

    // Keeps the module's C++ types in a static link; the constructor calls it, and so must any other
    // program that loads the module without a Screens object (tests, screenshots).
    static void linkTypes();
    // Sets the Basic style; call before the first QML is loaded (main() does, before the engine).
    static void useBasicStyle();
    [[nodiscard]] static QUrl mainUrl();
    // The QML import path that holds the module (already added to the engine by the constructor).
    [[nodiscard]] static QString importPath();

    // Loads Main.qml into `engine` and starts the home screen's reactions. False when it failed.
    bool load(QQmlApplicationEngine& engine);


private:
    ScreenDependencies m_dependencies;
    std::shared_ptr<ImageStore> m_images = std::make_shared<ImageStore>();
    ScreenFacts* m_facts = nullptr;
    SceneReactions* m_reactions = nullptr;
};

} // namespace somvale
