/*
 * Checks the arithmetic between wall time and the monotonic clock. milliseconds gives the span
 * between two steady moments, rounded to whole milliseconds, and 0 when the end lies before the
 * start. steadyFromWall and wallFromSteady convert in opposite directions through a ClockReading,
 * which pairs both clocks at one instant, so a round trip needs the same reading in both calls.
 * Distances too large for 64 bits clamp, and such a time does not convert back.
 */
#include "policies/monitor_clock.h"

#include <QTest>

#include "support/test_registry.h"

#include <limits>

using namespace somvale;

namespace {
// Both clocks read at one instant of a night, 5000 s after the system started.
ClockReading reading()
{
    // The wall time is given in seconds but the steady one in milliseconds, so 5'000'000 stands
    // for 5000 s.
    return {Moment::fromSecondsSince1970(1773118800.0), MonitorClock::steadyMoment(5'000'000)};
}
} // namespace

class TestMonitorClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void differenceRoundsHalfAway_data() {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("1.5 ms") << qint64(1500) << qint64(2);
        // This row tells two rounding rules apart: half away from zero gives 3, while half to even
        // would give 2.
        QTest::newRow("2.5 ms") << qint64(2500) << qint64(3);
        QTest::newRow("2.4999 ms") << qint64(2499) << qint64(2);
        QTest::newRow("0.4 ms") << qint64(400) << qint64(0);
        QTest::newRow("0.9999 s") << qint64(999900) << qint64(1000);
        QTest::newRow("1 s") << qint64(1000000) << qint64(1000);
        // A start later than the end gives 0 and not a negative span.
        QTest::newRow("since 3 ms after now") << qint64(-3000) << qint64(0);
        QTest::newRow("since 2.5 ms after now") << qint64(-2500) << qint64(0);
    }
    void differenceRoundsHalfAway() {
        QFETCH(qint64, microseconds);
        QFETCH(qint64, expected);
        // A large base reading: the half-millisecond boundaries must survive it.
        const SteadyMoment since = SteadyMoment::fromUptimeMilliseconds(1781000000123);
        QCOMPARE(MonitorClock::milliseconds(since, since.addingMicroseconds(microseconds)), expected);
    }

    void hugeSpansSaturateInsteadOfWrapping()
    {
        const SteadyMoment lowest =
            SteadyMoment::fromUptimeMilliseconds(std::numeric_limits<std::int64_t>::min());
        const SteadyMoment highest =
            SteadyMoment::fromUptimeMilliseconds(std::numeric_limits<std::int64_t>::max());
        // The bound of 1.8e16 ms is 1.8e19 microseconds, about twice the largest signed 64-bit
        // value of 9.2e18. A span held as signed 64-bit microseconds before the division could not
        // reach it.
        QVERIFY(MonitorClock::milliseconds(lowest, highest) > 18'000'000'000'000'000LL);
        QCOMPARE(MonitorClock::milliseconds(highest, lowest), 0);
        QVERIFY(MonitorClock::milliseconds(SteadyMoment::distantPast(), SteadyMoment::distantFuture()) > 0);
    }

    // A wall time moved onto the monotonic clock keeps its distance from the reading, and moves back
    // to itself; times too far for the 64-bit count clamp rather than wrap to the other end.
    void crossingClocks_data()
    {
        QTest::addColumn<Moment>("wall");
        QTest::addColumn<SteadyMoment>("steady");
        QTest::addColumn<bool>("returns");
        const ClockReading now = reading();
        QTest::newRow("the reading itself") << now.wall << now.steady << true;
        QTest::newRow("an hour ago") << now.wall.addingSeconds(-3600) << now.steady.addingSeconds(-3600)
                                     << true;
        QTest::newRow("300.0005 s ahead")
            << now.wall.addingMicroseconds(300'000'500) << now.steady.addingMicroseconds(300'000'500) << true;
        // The expected uptime is negative, 5000 - 1773118800 = -1773113800 s, and still has to
        // convert back without loss.
        QTest::newRow("before the system started")
            << Moment::fromSecondsSince1970(0) << now.steady.addingSeconds(-1773118800.0) << true;
        // The distance from the reading is beyond the 64-bit range: it clamps.
        QTest::newRow("earliest wall time")
            << Moment::fromMicroseconds(std::numeric_limits<std::int64_t>::min())
            << now.steady.addingMicroseconds(std::numeric_limits<std::int64_t>::min()) << false;
    }
    void crossingClocks()
    {
        QFETCH(Moment, wall);
        QFETCH(SteadyMoment, steady);
        QFETCH(bool, returns);
        const ClockReading now = reading();
        const SteadyMoment moved = MonitorClock::steadyFromWall(wall, now);
        QCOMPARE(moved, steady);
        // Catches a wrap: a wall time before the reading that jumped to the far end of the range
        // would compare as later.
        QCOMPARE(moved < now.steady, wall < now.wall);
        // The earliest wall time is left out because its distance was clamped. Going back from the
        // reading by the shorter distance ends at a later time than the one it started from.
        if (returns)
            QCOMPARE(MonitorClock::wallFromSteady(moved, now), wall);
    }

    void uptimeTruncates()
    {
        // 0.9999 s is 999.9 ms and is cut to 999, whereas milliseconds rounds a span of the same
        // length up to 1000.
        QCOMPARE(MonitorClock::uptimeMillisecondsFromSeconds(0.9999), 999);
        QCOMPARE(MonitorClock::uptimeMillisecondsFromSeconds(12.0), 12000);
        const std::int64_t a = MonitorClock::uptimeMilliseconds();
        const std::int64_t b = MonitorClock::uptimeMilliseconds();
        QVERIFY(a > 0);
        // Equal values must pass, as both reads can fall within the same millisecond.
        QVERIFY(b >= a);
    }
};

SOMVALE_TEST(TestMonitorClock)
#include "test_monitor_clock.moc"
