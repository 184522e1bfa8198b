/*
 * Checks the steady clock's readings, which count microseconds of uptime in a signed 64-bit
 * integer. The compile-time part proves that its type and the calendar clock's type stay apart, so
 * a mix-up fails the build and not a test. The run-time part adds spans, takes differences and
 * compares order, using three shared constants: the two ends of the range and an ordinary reading
 * between them.
 */
#include "core/moment.h"
#include "core/steady_moment.h"

#include <QTest>

#include "support/test_registry.h"

#include <cmath>
#include <limits>
#include <type_traits>

using namespace somvale;

// The two clocks do not mix: no reading of one passes, converts or compares as one of the other.
static_assert(!std::is_convertible_v<Moment, SteadyMoment>);
static_assert(!std::is_convertible_v<SteadyMoment, Moment>);
// Convertibility covers implicit conversion alone; constructibility would also reveal an explicit
// constructor.
static_assert(!std::is_constructible_v<SteadyMoment, Moment>);
static_assert(!std::is_constructible_v<Moment, SteadyMoment>);
static_assert(!std::is_assignable_v<SteadyMoment&, Moment>);
// Invoking a member pointer takes the object first, so this asks whether a SteadyMoment accepts a
// Moment as the reading to subtract.
static_assert(!std::is_invocable_v<decltype(&SteadyMoment::secondsSince), SteadyMoment, Moment>);
static_assert(!std::is_invocable_v<decltype(&Moment::secondsSince), Moment, SteadyMoment>);
static_assert(!std::equality_comparable_with<Moment, SteadyMoment>);
static_assert(!std::totally_ordered_with<Moment, SteadyMoment>);

namespace {
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();
// The ends of the range, reached by saturation (uptime milliseconds × 1000 overflow).
const SteadyMoment lowest = SteadyMoment::fromUptimeMilliseconds(minInt);
const SteadyMoment highest = SteadyMoment::fromUptimeMilliseconds(maxInt);
// 5,000 seconds, or 5,000,000,000 microseconds: far from both ends, so small steps around it do
// not saturate.
const SteadyMoment uptime = SteadyMoment::fromUptimeMilliseconds(5'000'000);
} // namespace

class TestSteadyMoment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addingSeconds_data() {
        QTest::addColumn<SteadyMoment>("start");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<SteadyMoment>("expected");
        QTest::newRow("whole seconds") << uptime << 2.0 << SteadyMoment::fromUptimeMilliseconds(5'002'000);
        // 5000 - 5001.5 is -1.5 seconds: a reading below zero is valid and is not clamped to the
        // start.
        QTest::newRow("back before the start")
            << uptime << -5001.5 << SteadyMoment::fromUptimeMilliseconds(-1500);
        // The smallest step there is; it must arrive as one unit and not be rounded away.
        QTest::newRow("a microsecond") << uptime << 1e-6 << uptime.addingMicroseconds(1);
        // As a span, NaN counts as nothing: the start is neither reset nor pushed to an end of the
        // range.
        QTest::newRow("nan changes nothing") << uptime << std::nan("") << uptime;
        QTest::newRow("far future saturates") << uptime << 1e300 << highest;
        QTest::newRow("far past saturates") << uptime << -1e300 << lowest;
        QTest::newRow("from the distant past") << SteadyMoment::distantPast() << -1e300 << lowest;
        // A sum that wrapped round would land near the lowest reading and turn later into earlier.
        QTest::newRow("at the top stays") << highest << 1.0 << highest;
        QTest::newRow("at the bottom stays") << lowest << -1.0 << lowest;
    }
    void addingSeconds() {
        QFETCH(SteadyMoment, start);
        QFETCH(double, seconds);
        QFETCH(SteadyMoment, expected);
        QCOMPARE(start.addingSeconds(seconds), expected);
    }

    void differences_data() {
        QTest::addColumn<SteadyMoment>("later");
        QTest::addColumn<SteadyMoment>("earlier");
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<double>("seconds");
        QTest::newRow("sub-millisecond")
            << uptime.addingMicroseconds(1500) << uptime << qint64(1500) << 0.0015;
        QTest::newRow("negative") << uptime << uptime.addingMicroseconds(1500) << qint64(-1500) << -0.0015;
        QTest::newRow("same reading") << uptime << uptime << qint64(0) << 0.0;
        // A default reading equals uptime zero, so the difference is the whole uptime.
        QTest::newRow("from the start") << uptime << SteadyMoment() << qint64(5'000'000'000) << 5000.0;
        // Beyond the integer range the microseconds clamp; the seconds are computed in doubles.
        QTest::newRow("whole range") << highest << lowest << qint64(maxInt) << 18446744073709.551615;
        // The ends lie 2^64 - 1 = 18446744073709551615 microseconds apart, which is the figure in
        // seconds here once divided by a million.
        QTest::newRow("whole range back") << lowest << highest << qint64(minInt) << -18446744073709.551615;
    }
    void differences() {
        QFETCH(SteadyMoment, later);
        QFETCH(SteadyMoment, earlier);
        QFETCH(qint64, microseconds);
        QFETCH(double, seconds);
        QCOMPARE(later.microsecondsSince(earlier), microseconds);
        // QCOMPARE allows doubles a small relative error, which leaves no slack at zero: the row
        // with equal readings must give exactly 0.
        QCOMPARE(later.secondsSince(earlier), seconds);
    }

    void ordering() {
        // Together these give one chain: lowest, distant past, zero, uptime, distant future,
        // highest. The distant readings are not the ends themselves, so there is still room beyond
        // them.
        QVERIFY(SteadyMoment::distantPast() < SteadyMoment());
        QVERIFY(SteadyMoment() < uptime);
        QVERIFY(uptime < SteadyMoment::distantFuture());
        QVERIFY(lowest < SteadyMoment::distantPast());
        QVERIFY(SteadyMoment::distantFuture() < highest);
        QVERIFY(uptime.addingMicroseconds(1) > uptime);
        QVERIFY(SteadyMoment::fromUptimeMilliseconds(0) == SteadyMoment());
    }
};

SOMVALE_TEST(TestSteadyMoment)
#include "test_steady_moment.moc"
