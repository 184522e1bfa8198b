/*
 * Checks how a launch's arguments become a decision and what the help text promises. Two of the
 * tests are tables: Qt Test calls the function ending in _data first, then runs the test of the
 * same name once for each row. The argument rows go through CommandLine::read, and the three
 * fields of its result are compared with the row. The other tests split the text of
 * CommandLine::usage into lines, to look for expected beginnings and to measure lengths.
 */
#include "app/command_line.h"

#include "support/test_registry.h"

#include <QTest>

#include <algorithm>

using namespace somvale;

// Lets the enum travel through the QVariant cells of a test table; it stands at global scope,
// ahead of the addColumn and QFETCH that name the type.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The arguments left once Qt took its own: the program's two, help and version (which win over
    // anything), and anything else refused by name.
    void argumentsAreRead_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        // Empty in each row whose action is not refuse.
        QTest::addColumn<QString>("refused");
        QTest::addColumn<bool>("autoStart");
        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList{} << A::run << QString() << false;
        QTest::newRow("the launch argument") << QStringList{QStringLiteral("-autoStartGuard")} << A::run
                                             << QString() << true;
        // The launch argument counts in second place too, so its position does not matter.
        QTest::newRow("the launch argument and the self-test")
            << QStringList{QStringLiteral("--self-test"), QStringLiteral("-autoStartGuard")} << A::run
            << QString() << true;
        QTest::newRow("the self-test alone")
            << QStringList{QStringLiteral("--self-test")} << A::run << QString() << false;
        // The launch argument was given, yet autoStart is expected false: an answer of help does
        // not carry it.
        QTest::newRow("help after the launch argument")
            << QStringList{QStringLiteral("-autoStartGuard"), QStringLiteral("--help")} << A::help
            << QString() << false;
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << A::help << QString() << false;
        // The unknown option comes first and is still not reported: version wins, and refused
        // stays empty.
        QTest::newRow("version after an unknown option")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("--version")} << A::version << QString()
            << false;
        // Two arguments are unknown here, and only the earlier is named, not -x. Unlike with help,
        // the launch argument read before it still shows as true.
        QTest::newRow("the first unknown option named")
            << QStringList{QStringLiteral("-autoStartGuard"), QStringLiteral("-autostartguard"),
                           QStringLiteral("-x")}
            << A::refuse << QStringLiteral("-autostartguard") << true;
        QTest::newRow("the launch argument in another case")
            << QStringList{QStringLiteral("-autostartguard")} << A::refuse << QStringLiteral("-autostartguard")
            << false;
        QTest::newRow("the launch argument without its dash")
            << QStringList{QStringLiteral("autoStartGuard")} << A::refuse << QStringLiteral("autoStartGuard")
            << false;
        QTest::newRow("a word that is no option")
            << QStringList{QStringLiteral("tonight")} << A::refuse << QStringLiteral("tonight") << false;
        // The argument has to match whole; the refusal quotes it with its value.
        QTest::newRow("the launch argument with a value")
            << QStringList{QStringLiteral("-autoStartGuard=1")} << A::refuse
            << QStringLiteral("-autoStartGuard=1") << false;
    }
    void argumentsAreRead() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, refused);
        const CommandLine line = CommandLine::read(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.refused, refused);
        // QTEST fetches the expected value from the named column itself, so autoStart needs no
        // QFETCH above.
        QTEST(line.autoStartGuard, "autoStart");
    }

    // --help answers what a new user asks: what the program reads from its environment, which files
    // it keeps and what its exit status means.
    void usageNamesWhatTheProgramReads_data() {
        QTest::addColumn<QString>("line");
        // The space ending each name keeps a longer name with the same beginning from matching.
        for (const char* variable : {"MINIMAX_API_KEY ", "MINIMAX_ENDPOINT ", "TIRRA_RELAY_BASE ",
                                     "GuardNotificationPurpose ", "SOMVALE_SIMULATED_CAMERA ",
                                     "XDG_CONFIG_HOME ", "XDG_DATA_HOME "})
            QTest::newRow(variable) << QStringLiteral("  ") + QString::fromLatin1(variable);
        QTest::newRow("secrets.json") << QStringLiteral("  ~/.config/Somvale/secrets.json ");
        QTest::newRow("preferences.json") << QStringLiteral("  ~/.config/Somvale/preferences.json ");
        QTest::newRow("the data folder") << QStringLiteral("  ~/.local/share/Somvale/ ");
        QTest::newRow("status 0") << QStringLiteral("  0  ended normally");
        QTest::newRow("status 1") << QStringLiteral("  1  another Somvale already runs");
        QTest::newRow("status 2") << QStringLiteral("  2  an option that is not understood");
        QTest::newRow("status 3") << QStringLiteral("  3  the display went away");
    }
    void usageNamesWhatTheProgramReads() {
        QFETCH(QString, line);
        const QStringList lines = CommandLine::usage().split(QLatin1Char('\n'));
        // Exactly one match: 0 means the entry is missing or indented differently, 2 that it is
        // listed twice.
        QCOMPARE(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(line); }),
                 1);
    }

    // Every line fits a terminal of 80 columns.
    void usageFitsATerminal() {
        // Splitting removes the line feed, so 80 characters pass and 81 fail, with the offending
        // line printed.
        for (const QString& line : CommandLine::usage().split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }
};

SOMVALE_TEST(TestCommandLine)
#include "test_command_line.moc"
