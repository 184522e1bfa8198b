/*
 * Checks a list model that keeps the newest 200 text lines with their moments, and the formatter
 * that turns a moment into clock text. The clock cases compare offsets from one base moment with
 * texts that hold only in UTC. The formatter keeps its zone from one case to the next, so the case
 * that changes TZ also puts it back. The model cases each build their own log, append to it and
 * read the result back through its lines, roles and signals.
 */
#include "controller/session_log.h"
#include "controller/session_log_clock.h"
#include "support/test_registry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace somvale;

namespace {
const Moment someMorning = Moment::fromSecondsSince1970(1773115200.0); // 2026-03-10 04:00:00 UTC
}

// The in-memory session log and the clock texts of its lines.
class TestSessionLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clockTexts_data() {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("precise");
        const qint64 base = someMorning.microsecondsSince1970();
        QTest::newRow("whole second") << base << "04:00:00"
                                      << "04:00:00.000";
        // The milliseconds are cut, not rounded: 9999999 microseconds are 9.999999 s, and rounding
        // would show 04:00:10.000.
        QTest::newRow("milliseconds truncated") << base + 9999999 << "04:00:09"
                                                << "04:00:09.999";
        QTest::newRow("evening") << base + 15LL * 3600 * 1000000 + 5 * 60 * 1000000 + 7123000 << "19:05:07"
                                 << "19:05:07.123";
    }

    void clockTexts() {
        QFETCH(qint64, microseconds);
        QFETCH(QString, text);
        QFETCH(QString, precise);
        const Moment moment = Moment::fromMicroseconds(microseconds);
        QCOMPARE(SessionLogClock::text(moment), text);
        QCOMPARE(SessionLogClock::precise(moment), precise);
    }

    void clockKeepsTheZoneOfItsFirstUse() {
        // The tests run with TZ=UTC; the formatters were built in the rows above.
        const QByteArray before = qgetenv("TZ");
        QCOMPARE(SessionLogClock::text(someMorning), QStringLiteral("04:00:00"));
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        // Shanghai is eight hours ahead of UTC, so a formatter that read the zone again would give
        // 12:00:00 here.
        const QString text = SessionLogClock::text(someMorning);
        const QString precise = SessionLogClock::precise(someMorning);
        // TZ goes back before the comparisons, because a failing QCOMPARE returns at once and
        // would leave the later cases in the wrong zone.
        qputenv("TZ", before);
        tzset();
        QCOMPARE(text, QStringLiteral("04:00:00"));
        QCOMPARE(precise, QStringLiteral("04:00:00.000"));
    }

    void keepsTheNewest200InOrder() {
        SessionLog log;
        QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&log, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&log, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&log, &QAbstractItemModel::rowsRemoved);
        for (int i = 0; i < 250; ++i)
            QVERIFY(log.append(QStringLiteral("line %1").arg(i), someMorning.addingSeconds(i)));

        QCOMPARE(log.count(), 200);
        QCOMPARE(log.rowCount(), 200);
        QCOMPARE(log.lines().first().text, QStringLiteral("line 50"));
        QCOMPARE(log.lines().last().text, QStringLiteral("line 249"));
        QCOMPARE(log.lines().last().date, someMorning.addingSeconds(249));
        // A log that reset itself when full would pass the checks above, but a reset makes views
        // lose their place.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 250);
        QCOMPARE(removed.count(), 50);
        // Every removal takes exactly the oldest row.
        QCOMPARE(removed.last().at(1).toInt(), 0);
        // Arguments 1 and 2 of rowsRemoved are the first and last row of the range; 0 for both
        // means one row, at the front.
        QCOMPARE(removed.last().at(2).toInt(), 0);
    }

    void linesAreTrimmedAndBlankOnesDropped() {
        SessionLog log;
        QSignalSpy counted(&log, &SessionLog::countChanged);
        QVERIFY(!log.append(QStringLiteral(" \n\t"), someMorning));
        const auto added = log.append(QStringLiteral("  Stopped guard\n"), someMorning);
        QVERIFY(added);
        QVERIFY(!log.append(QString(), someMorning));
        QCOMPARE(log.count(), 1);
        QCOMPARE(counted.count(), 1);
        QCOMPARE(added->text, QStringLiteral("Stopped guard"));
        // Equal text is no duplicate: the second line is stored too, with an id of its own.
        QVERIFY(log.append(QStringLiteral("Stopped guard"), someMorning)->id != added->id);
    }

    void rolesForTheLogPage() {
        SessionLog log;
        const auto added = log.append(QStringLiteral("Opened Somvale"), someMorning.addingSeconds(61.5));
        const QModelIndex first = log.index(0);
        QCOMPARE(log.data(first, SessionLog::TextRole).toString(), QStringLiteral("Opened Somvale"));
        QCOMPARE(log.data(first, Qt::DisplayRole).toString(), QStringLiteral("Opened Somvale"));
        QCOMPARE(log.data(first, SessionLog::IdRole).toString(), added->id.toString(QUuid::WithoutBraces));
        QCOMPARE(log.data(first, SessionLog::DateRole).toDateTime(),
                 someMorning.addingSeconds(61.5).toDateTime());
        // 61.5 s after 04:00:00 is 04:01:01.5; the time text drops the half second that DateRole
        // keeps.
        QCOMPARE(log.data(first, SessionLog::TimeTextRole).toString(), QStringLiteral("04:01:01"));
        QCOMPARE(log.roleNames().value(SessionLog::TimeTextRole), QByteArray("timeText"));
        // One line was appended, so there is no row 1, and data must answer with an invalid
        // QVariant.
        QVERIFY(!log.data(log.index(1), SessionLog::TextRole).isValid());
    }
};

SOMVALE_TEST(TestSessionLog)
#include "test_session_log.moc"
