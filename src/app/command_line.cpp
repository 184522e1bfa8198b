/*
 * Turns the launch arguments into a single verdict and holds the texts printed for help, for the
 * version and after a refusal. The program's main reads twice: first the raw arguments, where it
 * acts on help and version alone because Qt's options are still among them and come out as
 * refused, then what QGuiApplication has left, where a refusal ends the program with status 2.
 */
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
        // Returning at once drops a refusal or a start flag found earlier, so "--foo --help" still
        // gives help. Of help and version, the one that comes first wins.
        if (argument == helpOption || argument == shortHelpOption)
            return {Action::help, {}, false};
        if (argument == versionOption)
            return {Action::version, {}, false};
        const bool autoStart = argument == QLatin1StringView(LaunchArguments::autoStartGuard);
        // Once set, the flag stays set whatever arguments follow.
        line.autoStartGuard = line.autoStartGuard || autoStart;
        // The self-test argument is accepted here but leaves no mark in the result; main looks for
        // it in the raw arguments itself.
        const bool own = autoStart || argument == QLatin1StringView(SelfTest::argument);
        // Only the first unknown argument is kept, and the loop goes on so that a later --help or
        // -autoStartGuard still counts: "--foo -autoStartGuard --bar" gives refuse, "--foo" and
        // true.
        if (!own && line.action == Action::run)
            line = {Action::refuse, argument, line.autoStartGuard};
    }
    return line;
}

// Nothing ties this text to the code: a changed option, variable or exit status must be changed
// here by hand too.
QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: somvale [-autoStartGuard] [--self-test] [Qt options]\n"
        "Guards the night of a sleeper with a PAP mask: a still every few seconds, and a\n"
        "siren and a notification when the mask is off.\n"
        "\n"
        "Options:\n"
        "  -autoStartGuard  start a night by itself, about two seconds after the launch\n"
        "  --self-test      show every page in both languages and looks in folders of\n"
        "                   its own, then quit with the verdict\n"
        "  -h, --help       show this help and quit\n"
        "  --version        show the version and quit\n"
        "\n"
        "Environment (the first four are looked up here first, then in secrets.json):\n"
        "  MINIMAX_API_KEY           the language model's key; with neither a key nor a\n"
        "                            relay no still is judged\n"
        "  MINIMAX_ENDPOINT          the model's chat-completions address (https://, or\n"
        "                            http:// to this machine only)\n"
        "  TIRRA_RELAY_BASE          a relay's base address; off, none or false: no relay\n"
        "  GuardNotificationPurpose  why the program posts notifications, in a sentence\n"
        "  SOMVALE_SIMULATED_CAMERA  a folder whose images stand in for a camera\n"
        "  XDG_CONFIG_HOME           where the settings folder is (default ~/.config)\n"
        "  XDG_DATA_HOME             where the data folder is (default ~/.local/share)\n"
        "\n"
        "Files:\n"
        "  ~/.config/Somvale/secrets.json  the keys above as one JSON object, such as\n"
        "      {\"MINIMAX_API_KEY\": \"...\"}; used only while its owner alone may read it\n"
        "  ~/.config/Somvale/preferences.json  the settings and the night's counters\n"
        "  ~/.local/share/Somvale/  the data folder: the stills and the night event log\n"
        "      (MaskFrames/), and the single-instance lock (somvale.lock)\n"
        "\n"
        "Exit status:\n"
        "  0  ended normally: the window closed, a quit signal (SIGTERM, SIGINT,\n"
        "     SIGHUP), --help, --version, or a self-test that passed\n"
        "  1  another Somvale already runs for this user, the screens did not load,\n"
        "     or the self-test failed\n"
        "  2  an option that is not understood\n"
        "  3  the display went away: its server ended under the window");
}

QString CommandLine::versionLine(const QString& version) {
    return QStringLiteral("Somvale ") + version;
}

} // namespace somvale
