/*
 * Drives GuardHealthPolicy with failed judgments, successful judgments and the passing of time.
 * onJudgmentFailure takes a state and a moment and returns a step: the new state, a flag for a
 * fresh trip and the reason for it. The state has to be fed into the next call, as the failure
 * times live there. Three failures within 30 s trip the guard, onJudgment returns it to the
 * default state, and stalled compares the time since a judgment with three intervals.
 */
#include "policies/guard_health_policy.h"

#include "support/test_registry.h"

#include <QTest>

#include <limits>

using namespace somvale;

namespace {

const SteadyMoment T = SteadyMoment::fromUptimeMilliseconds(1'700'000'000'000);

// Offsets in the tables are seconds from T, so 0 is T itself and a negative offset lies before it.
SteadyMoment at(double seconds) {
    return T.addingSeconds(seconds);
}

QList<SteadyMoment> times(const QList<double>& offsets) {
    QList<SteadyMoment> result;
    for (const double offset : offsets)
        result.append(at(offset));
    return result;
}

using Reason = std::optional<GuardFailureReason>;

} // namespace

class TestGuardHealthPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Feeds failures at the given offsets into a start state; checks the last step.
    void judgmentFailures_data() {
        QTest::addColumn<GuardHealthState>("start");
        QTest::addColumn<QList<double>>("failures");
        QTest::addColumn<QList<double>>("keptTimes");
        QTest::addColumn<bool>("tripped");
        QTest::addColumn<Reason>("stateReason");
        QTest::addColumn<bool>("justTripped");
        QTest::addColumn<Reason>("stepReason");

        // A table cell must have exactly the type of its column, so the reasons are stored as
        // optionals first. A bare enumerator or std::nullopt would not match a Reason column.
        const Reason none;
        const Reason judgment = GuardFailureReason::judgment;
        const Reason stall = GuardFailureReason::stall;
        QTest::newRow("third within 30 s trips")
            << GuardHealthState() << QList<double>{0, 10, 20} << QList<double>{0, 10, 20} << true << judgment
            << true << judgment;
        // At 31 the failure at 0 is 31 s old and leaves the window, while the one at 10 is 21 s
        // old and stays. Two are left, so there is no trip.
        QTest::newRow("oldest drops after 31 s") << GuardHealthState() << QList<double>{0, 10, 31}
                                                 << QList<double>{10, 31} << false << none << false << none;
        QTest::newRow("exactly 30 s stays in the window")
            << GuardHealthState() << QList<double>{0, 10, 30} << QList<double>{0, 10, 30} << true << judgment
            << true << judgment;
        QTest::newRow("fourth while tripped is no fresh trip")
            << GuardHealthState() << QList<double>{0, 10, 20, 25} << QList<double>{0, 10, 20, 25} << true
            << judgment << false << none;
        // The guard is already tripped by a stall, so the third failure only replaces the reason
        // in the state. justTripped stays false and the step carries no reason.
        QTest::newRow("stall trip takes reason judgment silently")
            << GuardHealthState{times({0, 10}), true, stall} << QList<double>{20} << QList<double>{0, 10, 20}
            << true << judgment << false << none;
        QTest::newRow("below three keeps a stall trip")
            << GuardHealthState{{}, true, stall} << QList<double>{0} << QList<double>{0} << true << stall
            << false << none;
        // When the failure at 0 arrives, the one at 100 has an age of -100 s. It is kept, and the
        // times stay in order of arrival instead of being sorted.
        QTest::newRow("clock set back keeps later times")
            << GuardHealthState() << QList<double>{100, 0} << QList<double>{100, 0} << false << none << false
            << none;
    }
    void judgmentFailures() {
        QFETCH(GuardHealthState, start);
        QFETCH(QList<double>, failures);
        QFETCH(QList<double>, keptTimes);
        QFETCH(bool, tripped);
        QFETCH(Reason, stateReason);
        QFETCH(bool, justTripped);
        QFETCH(Reason, stepReason);

        GuardHealthStep step{start, false, std::nullopt};
        for (const double offset : failures)
            step = GuardHealthPolicy::onJudgmentFailure(step.state, at(offset));
        QCOMPARE(step, (GuardHealthStep{GuardHealthState{times(keptTimes), tripped, stateReason}, justTripped,
                                        stepReason}));
    }

    void stalled_data() {
        QTest::addColumn<bool>("hasSince");
        QTest::addColumn<double>("now");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<bool>("expected");
        // Three intervals of 8 s are 24 s. The limit itself does not count as stalled, but one
        // microsecond more does.
        QTest::newRow("exactly three intervals") << true << 24.0 << qint64(8) << false;
        QTest::newRow("just past three intervals") << true << 24.001 << qint64(8) << true;
        QTest::newRow("one microsecond past") << true << 24.000001 << qint64(8) << true;
        QTest::newRow("interval 0") << true << 1000.0 << qint64(0) << false;
        QTest::newRow("negative interval") << true << 1000.0 << qint64(-8) << false;
        QTest::newRow("no judgment yet") << false << 1000.0 << qint64(8) << false;
        QTest::newRow("judgment in the future") << true << -100.0 << qint64(8) << false;
        // Three times the largest 64-bit value does not fit 64 bits, so the limit must not wrap to
        // a small or negative number. The expected answer is not stalled, even after 1e12 s.
        QTest::newRow("interval too large to multiply")
            << true << 1e12 << std::numeric_limits<qint64>::max() << false;
    }
    void stalled() {
        QFETCH(bool, hasSince);
        QFETCH(double, now);
        QFETCH(qint64, interval);
        QFETCH(bool, expected);
        const std::optional<SteadyMoment> since = hasSince ? std::optional(T) : std::nullopt;
        QCOMPARE(GuardHealthPolicy::stalled(since, at(now), interval), expected);
    }

    void judgmentClearsATrip() {
        // The failures at 0, 10 and 20 are still within 30 s of those at 21 and 22 below. If
        // onJudgment cleared the trip but kept the times, the failure at 21 would be the fourth in
        // the window and trip again. With the times gone, just two are counted.
        const GuardHealthState tripped{times({0, 10, 20}), true, GuardFailureReason::judgment};
        QCOMPARE(GuardHealthPolicy::onJudgment(tripped), GuardHealthState());
        // After the judgment two more failures do not trip again.
        GuardHealthStep step =
            GuardHealthPolicy::onJudgmentFailure(GuardHealthPolicy::onJudgment(tripped), at(21));
        step = GuardHealthPolicy::onJudgmentFailure(step.state, at(22));
        QVERIFY(!step.state.tripped);
    }
};

SOMVALE_TEST(TestGuardHealthPolicy)
#include "test_guard_health_policy.moc"
