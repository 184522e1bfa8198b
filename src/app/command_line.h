#pragma once

#include <QString>
#include <QStringList>

namespace somvale {

// What the program is asked to do by its arguments. Qt's own options (-platform, -qwindowgeometry,
// the display's options, …) are taken out by QGuiApplication before the rest is read here; what is
// left must be one of the program's own.
struct CommandLine {
    enum class Action { run, help, version, refuse };

    Action action = Action::run;
    // The argument that was not understood, when `action` is refuse.
    QString refused;
    // The exact launch argument "-autoStartGuard" was given: the night starts by itself. Read here
    // once; everything else is handed this value.
    bool autoStartGuard = false;

    // `arguments` without the program's name. --help and --version win over everything else, so that
    // they can be answered before anything starts.
    [[nodiscard]] static CommandLine read(const QStringList& arguments);
    [[nodiscard]] static QString usage();
    // The line --version prints, for `version` (the build's short version string).
    [[nodiscard]] static QString versionLine(const QString& version);
};

} // namespace somvale
