#include "app/command_line.h"

#include "support/test_registry.h"

#include <QTest>

using namespace somvale;

Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The arguments left once Qt took its own: the program's two, help and version (which win over
    // anything), and anything else refused by name.
    void argumentsAreRead_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("refused");
        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList{} << A::run << QString();
        QTest::newRow("the launch argument and the self-test")
            << QStringList{QStringLiteral("--self-test"), QStringLiteral("-autoStartGuard")} << A::run
            << QString();
        QTest::newRow("help after the launch argument")
            << QStringList{QStringLiteral("-autoStartGuard"), QStringLiteral("--help")} << A::help
            << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << A::help << QString();
        QTest::newRow("version after an unknown option")
            << QStringList{QStringLiteral("--bogus"), QStringLiteral("--version")} << A::version << QString();
        QTest::newRow("the first unknown option named")
            << QStringList{QStringLiteral("-autoStartGuard"), QStringLiteral("-autostartguard"),
                           QStringLiteral("-x")}
            << A::refuse << QStringLiteral("-autostartguard");
        QTest::newRow("a word that is no option")
            << QStringList{QStringLiteral("tonight")} << A::refuse << QStringLiteral("tonight");
        QTest::newRow("the launch argument with a value") << QStringList{QStringLiteral("-autoStartGuard=1")}
                                                          << A::refuse << QStringLiteral("-autoStartGuard=1");
    }
    void argumentsAreRead() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, refused);
        const CommandLine line = CommandLine::read(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(line.refused, refused);
    }
};

SOMVALE_TEST(TestCommandLine)
#include "test_command_line.moc"
