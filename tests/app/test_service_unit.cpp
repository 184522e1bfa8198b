#include "app/program_end.h"

#include "support/test_registry.h"

#include <QFile>
#include <QTest>

using namespace somvale;

namespace {

// Whether systemd starts the service again after the program exits with `status`, read from the unit:
// Restart=on-failure restarts a non-zero status unless RestartPreventExitStatus lists it.
bool unitRestartsAfter(int status) {
    QFile unit(QStringLiteral(SOMVALE_SERVICE_UNIT));
    if (!unit.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QString restart;
    QStringList prevented;
    for (const QByteArray& raw : unit.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("Restart=")))
            restart = line.mid(8);
        if (line.startsWith(QLatin1String("RestartPreventExitStatus=")))
            prevented = line.mid(25).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return restart == QLatin1String("on-failure") && status != 0 && !prevented.contains(QString::number(status));
}

} // namespace

// The service's unit and the program's exit statuses agree: what the program could only be refused
// again is not restarted; a display that went away is.
class TestServiceUnit : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void restartsWhatIsWorthStartingAgain_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("a normal end") << 0 << false;
        QTest::newRow("another copy runs") << 1 << false;
        QTest::newRow("an option not understood") << 2 << false;
        QTest::newRow("the display went away") << ProgramEnd::displayGoneStatus << true;
    }
    void restartsWhatIsWorthStartingAgain() {
        QFETCH(int, status);
        QTEST(unitRestartsAfter(status), "restarted");
    }
};

SOMVALE_TEST(TestServiceUnit)
#include "test_service_unit.moc"
