#include "command_line.h"

#include "self_test.h"

#include "core/launch_arguments.h"

namespace somvale {

namespace {

const QString helpOption = QStringLiteral("--help");
const QString shortHelpOption = QStringLiteral("-h");
const QString versionOption = QStringLiteral("--version");

} // namespace

CommandLine CommandLine::read(const QStringList& arguments) {
    CommandLine line;
    for (const QString& argument : arguments) {
        if (argument == helpOption || argument == shortHelpOption)
            return {Action::help, {}};
        if (argument == versionOption)
            return {Action::version, {}};
        const bool own = argument == QLatin1StringView(LaunchArguments::autoStartGuard) || argument == QLatin1StringView(SelfTest::argument);
        if (!own && line.action == Action::run)
            line = {Action::refuse, argument};
    }
    return line;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: somvale [-autoStartGuard] [--self-test] [Qt options]\n"
        "Guards the night of a sleeper with a PAP mask: a still every few seconds, and a siren and a\n"
        "notification when the mask is off.\n"
        "\n"
        "  -autoStartGuard  start a night by itself, about two seconds after the launch\n"
        "  --self-test      show every page in both languages and looks in folders of its own, then\n"
        "                   quit with the verdict\n"
        "  -h, --help       show this help and quit\n"
        "  --version        show the version and quit");
}

QString CommandLine::versionLine(const QString& version) {
    return QStringLiteral("Somvale ") + version;
}

} // namespace somvale
