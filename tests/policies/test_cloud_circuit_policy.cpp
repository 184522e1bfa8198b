/*
 * Checks the rule that decides, for each round, whether to call the cloud, stay local or send a
 * probe. A CloudCircuitState value is threaded through onFailure, noteProbe and onSuccess, which
 * each return a new state, while action only reads a state and a time. The second failure in a row
 * opens the circuit for 300 seconds, and while it is open a probe is due once 60 seconds have
 * passed since the last probe or failure. Times are written as seconds relative to a fixed moment
 * T, so the expected values can be checked by hand.
 */
#include "policies/cloud_circuit_policy.h"

#include "support/test_registry.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace somvale;

namespace {

// An ordinary moment well away from the clock's zero and from both distant limits, so small
// offsets either way stay ordinary too.
const SteadyMoment T = SteadyMoment::fromUptimeMilliseconds(1'700'000'000'000);

SteadyMoment at(double seconds) {
    return T.addingSeconds(seconds);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each row.
class TestCloudCircuitPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void freshStateCallsAtAnyTime_data() {
        QTest::addColumn<SteadyMoment>("now");
        QTest::newRow("distant past") << SteadyMoment::distantPast();
        QTest::newRow("the clock's zero") << SteadyMoment();
        QTest::newRow("today") << T;
        QTest::newRow("distant future") << SteadyMoment::distantFuture();
    }
    void freshStateCallsAtAnyTime() {
        QFETCH(SteadyMoment, now);
        QCOMPARE(CloudCircuitPolicy::action(CloudCircuitState(), now), CloudCircuitAction::call);
        // Times at the clock's zero behave like the distant past.
        const CloudCircuitState zeroTimes{0, SteadyMoment(), SteadyMoment()};
        // A time before zero is skipped because openUntil at zero would still lie ahead of it. At
        // zero itself the circuit counts as lapsed, as the end of the open period is exclusive.
        if (now >= SteadyMoment())
            QCOMPARE(CloudCircuitPolicy::action(zeroTimes, now), CloudCircuitAction::call);
    }

    void secondFailureOpensTheCircuit() {
        // One failure is only counted. Both times stay at the distant past, so the next round
        // still calls.
        CloudCircuitState state = CloudCircuitPolicy::onFailure(CloudCircuitState(), at(-5));
        QCOMPARE(state, (CloudCircuitState{1, SteadyMoment::distantPast(), SteadyMoment::distantPast()}));
        QCOMPARE(CloudCircuitPolicy::action(state, at(-4)), CloudCircuitAction::call);

        state = CloudCircuitPolicy::onFailure(state, T);
        // The second failure sets openUntil to T + 300 and also sets lastProbe to T. That is why
        // the first probe has to wait a full minute after opening.
        QCOMPARE(state, (CloudCircuitState{2, at(300), T}));
    }

    // Rounds against the circuit opened at T by a second failure.
    void actionWhileOpen_data() {
        QTest::addColumn<double>("probedAt"); // NaN: no probe since opening
        QTest::addColumn<double>("now");
        QTest::addColumn<CloudCircuitAction>("expected");
        // NaN marks the missing probe because every ordinary number, zero and negatives included,
        // is a valid offset from T.
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("at opening") << none << 0.0 << CloudCircuitAction::local;
        QTest::newRow("just before a minute") << none << 59.9 << CloudCircuitAction::local;
        // This row holds only if times keep microseconds: rounded to milliseconds, 59.999999 would
        // become 60 and a probe would be due.
        QTest::newRow("one microsecond short") << none << 59.999999 << CloudCircuitAction::local;
        QTest::newRow("a minute on") << none << 60.0 << CloudCircuitAction::probe;
        QTest::newRow("probed: not again within a minute") << 60.0 << 119.9 << CloudCircuitAction::local;
        // The minute runs from the last probe, not from the opening: 120 - 60 = 60, while the row
        // above reaches only 59.9.
        QTest::newRow("probed: again a minute later") << 60.0 << 120.0 << CloudCircuitAction::probe;
        QTest::newRow("just before closing") << none << 299.999 << CloudCircuitAction::probe;
        QTest::newRow("exactly at openUntil") << none << 300.0 << CloudCircuitAction::call;
        // With 61 seconds since the last probe, a probe would be due if the circuit were still
        // open. The lapse of openUntil is decided first, so the answer is a call.
        QTest::newRow("after openUntil") << 240.0 << 301.0 << CloudCircuitAction::call;
    }
    void actionWhileOpen() {
        QFETCH(double, probedAt);
        QFETCH(double, now);
        QFETCH(CloudCircuitAction, expected);
        CloudCircuitState state = CloudCircuitPolicy::onFailure(CloudCircuitState{1}, T);
        // NaN compares unequal even to itself, so isnan is needed to recognise the marker.
        if (!std::isnan(probedAt)) {
            const CloudCircuitState probed = CloudCircuitPolicy::noteProbe(state, at(probedAt));
            // A probe only moves lastProbe.
            QCOMPARE(probed, (CloudCircuitState{state.consecutiveFailures, state.openUntil, at(probedAt)}));
            state = probed;
        }
        QCOMPARE(CloudCircuitPolicy::action(state, at(now)), expected);
    }

    void failedProbeReopensFromTheFailure() {
        CloudCircuitState state = CloudCircuitPolicy::onFailure(CloudCircuitState{1}, T);
        state = CloudCircuitPolicy::noteProbe(state, at(60));
        state = CloudCircuitPolicy::onFailure(state, at(61));
        // The failure at 61 restarts both periods: openUntil becomes 61 + 300 = 361 and lastProbe
        // moves from 60 to 61.
        QCOMPARE(state, (CloudCircuitState{3, at(361), at(61)}));
        // Measured from the probe at 60, a new one would already be due at 120. Still local at
        // 120.9 shows that the minute counts from the failure at 61.
        QCOMPARE(CloudCircuitPolicy::action(state, at(120.9)), CloudCircuitAction::local);
        QCOMPARE(CloudCircuitPolicy::action(state, at(121)), CloudCircuitAction::probe);
    }

    void lapsedCircuitReopensOnTheNextFailure() {
        CloudCircuitState state = CloudCircuitPolicy::onFailure(CloudCircuitState{1}, T);
        // Asking for the action after the lapse at 300 changes nothing in the state, so the count
        // is still 2. One more failure makes it 3 and reopens the circuit at once, until 400 + 300
        // = 700.
        QCOMPARE(CloudCircuitPolicy::action(state, at(400)), CloudCircuitAction::call);
        state = CloudCircuitPolicy::onFailure(state, at(400));
        QCOMPARE(state, (CloudCircuitState{3, at(700), at(400)}));
        QCOMPARE(CloudCircuitPolicy::action(state, at(401)), CloudCircuitAction::local);
    }

    void successClosesWhateverTheState_data() {
        QTest::addColumn<CloudCircuitState>("state");
        QTest::newRow("fresh") << CloudCircuitState();
        QTest::newRow("one failure") << CloudCircuitState{1};
        QTest::newRow("open") << CloudCircuitState{5, at(300), T};
    }
    void successClosesWhateverTheState() {
        QFETCH(CloudCircuitState, state);
        // Success returns the fresh state whatever came before, so it again takes two failures to
        // open the circuit.
        QCOMPARE(CloudCircuitPolicy::onSuccess(state), CloudCircuitState());
        QCOMPARE(CloudCircuitPolicy::action(CloudCircuitPolicy::onSuccess(state), at(1)),
                 CloudCircuitAction::call);
    }

    void extremeValuesDoNotOverflow() {
        // The count already holds the largest 64-bit value, and adding one would overflow a signed
        // integer, so it must stay where it is.
        const CloudCircuitState worn{std::numeric_limits<std::int64_t>::max(), at(300), T};
        QCOMPARE(CloudCircuitPolicy::onFailure(worn, T).consecutiveFailures,
                 std::numeric_limits<std::int64_t>::max());
        const CloudCircuitState late =
            CloudCircuitPolicy::onFailure(CloudCircuitState{1}, SteadyMoment::distantFuture());
        // The 300 seconds must still fit beyond the distant future. If the sum were capped there,
        // openUntil would equal now and the circuit would count as lapsed.
        QVERIFY(late.openUntil > SteadyMoment::distantFuture());
        QCOMPARE(CloudCircuitPolicy::action(late, SteadyMoment::distantFuture()), CloudCircuitAction::local);
    }
};

SOMVALE_TEST(TestCloudCircuitPolicy)
#include "test_cloud_circuit_policy.moc"
