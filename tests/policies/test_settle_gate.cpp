/*
 * Checks the 60 s settling time, counted in elapsed seconds that the caller supplies.
 * secondsRemaining gives the whole seconds left, rounded up, and reaches 0 once the minute is
 * over. maskOffAlarmAllowed opens at that same point, and in these rows a confirmed mask makes no
 * difference to it.
 */
#include "policies/settle_gate.h"

#include "support/test_registry.h"

#include <QTest>

#include <limits>

using namespace somvale;

class TestSettleGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondsRemaining_data() {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("start") << 0.0 << qint64(60);
        QTest::newRow("half a second") << 0.5 << qint64(60);
        // 60 - 0.9998 - 0.0001 = 59.0001, which rounds up to 60. One ten-thousandth later the
        // result is exactly 59.
        QTest::newRow("just before one second") << 0.9998 << qint64(60);
        // The 0.0001 s margin steps the count down before the whole second.
        QTest::newRow("margin before one second") << 0.9999 << qint64(59);
        QTest::newRow("margin before two seconds") << 1.9999 << qint64(58);
        QTest::newRow("one second") << 1.0 << qint64(59);
        QTest::newRow("30.5 s") << 30.5 << qint64(30);
        QTest::newRow("59.5 s") << 59.5 << qint64(1);
        // The 0.00005 s left are less than the margin and would round to 0, so the count is held
        // at 1 until 60 s have passed.
        QTest::newRow("never 0 before the minute ends") << 59.99995 << qint64(1);
        QTest::newRow("minute over") << 60.0 << qint64(0);
        QTest::newRow("long after") << 3600.0 << qint64(0);
        QTest::newRow("negative counts as the start") << -5.0 << qint64(60);
        // NaN must not end the wait: the result is 1, not 0.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(1);
    }
    void secondsRemaining() {
        QFETCH(double, elapsed);
        QFETCH(qint64, expected);
        QCOMPARE(SettleGate::secondsRemaining(elapsed), expected);
    }

    void maskOffAlarmAllowed_data() {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<bool>("maskConfirmed");
        QTest::addColumn<bool>("expected");
        // A confirmed mask does not shorten the wait, even 1 ms before its end.
        QTest::newRow("mask seen does not arm early") << 59.999 << true << false;
        QTest::newRow("start") << 0.0 << false << false;
        QTest::newRow("minute over without the mask") << 60.0 << false << true;
        QTest::newRow("minute over with the mask") << 60.0 << true << true;
        QTest::newRow("clock set back") << -5.0 << true << false;
    }
    void maskOffAlarmAllowed() {
        QFETCH(double, elapsed);
        QFETCH(bool, maskConfirmed);
        QFETCH(bool, expected);
        QCOMPARE(SettleGate::maskOffAlarmAllowed(elapsed, maskConfirmed), expected);
    }
};

SOMVALE_TEST(TestSettleGate)
#include "test_settle_gate.moc"
