/*
 * Runs the cloud bookkeeping against in-memory preferences and scripted classifiers, so no network
 * or real waiting is involved. Failures are built as exception pointers and handed to the code
 * that names them or reads a quota out of them. Circuit states come from the policy on the
 * monotonic clock, are moved to wall time for the store, and are read back at chosen clock
 * readings. The fallback tests run a real coroutine to its end through runTask and then look at
 * what the two fakes recorded. The slots share nothing but the fixed moments and helpers below, so
 * their order does not matter.
 */
#include "cloud/app_secrets.h"
#include "cloud/gateway_quota_store.h"
#include "cloud/minimax_error.h"
#include "cloud/relay_error.h"
#include "controller/circuit_store.h"
#include "controller/cloud_call.h"
#include "controller/cloud_failures.h"
#include "controller/relay_quota_memory.h"
#include "controller_task.h"
#include "devices/capture_error.h"
#include "platform/files/info_dictionary.h"
#include "platform/files/preferences.h"
#include "support/fake_cloud_classifiers.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

// 2026-03-10 05:00 UTC, in sleep day 2026-03-10; the next noon in Shanghai is 23 hours later.
const Moment inTheNight = Moment::fromSecondsSince1970(1773118800.0);
// Lands exactly on the boundary: 04:00 UTC on 11 March is 12:00 in Shanghai. Tests using it
// therefore also pin that noon itself already belongs to the new sleep day.
const Moment nextSleepDay = inTheNight.addingSeconds(23 * 3600);

// Both clocks `seconds` after a reading taken in the night.
ClockReading inTheNightAnd(double seconds) {
    // Moving both clocks by the same amount keeps their offset fixed, so a steady time converted
    // at two different readings gives the same wall time. Tests of clock steps build their
    // readings by hand instead.
    return {inTheNight.addingSeconds(seconds), MonitorClock::steadyMoment(5000000).addingSeconds(seconds)};
}

// A circuit of the monotonic clock as it is stored at `now`.
StoredCircuitState stored(const CloudCircuitState& state, ClockReading now) {
    // The conversion needs a reading of both clocks, because a steady time means nothing on the
    // wall clock by itself. Pass the same reading whose wall part goes to save, or the stored
    // times shift against the moment they are judged at.
    return CircuitStore::onWallClock(state, now);
}

// Optional parts left out stay absent in the error, which differs from being present but empty: a
// refusal without a quota takes another path than one whose quota is used up.
std::exception_ptr relayHttp(std::int64_t status, std::optional<QString> code = std::nullopt,
                             std::optional<GatewayQuota> quota = std::nullopt,
                             std::optional<QString> sleepDay = std::nullopt) {
    RelayHTTPError http;
    http.status = status;
    http.errorCode = std::move(code);
    http.quota = std::move(quota);
    http.sleepDay = std::move(sleepDay);
    return std::make_exception_ptr(RelayError::http(http));
}

// The pointer holds a copy of the deduced type E, so pass the concrete error. An argument typed as
// a base class would be sliced, and handlers for the derived type would no longer match.
template <typename E> std::exception_ptr thrown(E error) {
    return std::make_exception_ptr(std::move(error));
}

// The first number is derived from a limit of 100, so quota(3) holds 97, 100 and 3, and quota(-1)
// holds 101, 100 and -1 for an overdrawn day. An empty day lets tests check which day gets filled
// in.
GatewayQuota quota(std::int64_t remaining, QString day = QStringLiteral("2026-03-10")) {
    return GatewayQuota{100 - remaining, 100, remaining, std::move(day)};
}

} // namespace

// The controller's cloud bookkeeping: error codes, quota refusals, the stored circuit, the relay quota
// memory and the relay-to-direct fallback.
class TestCloudBookkeeping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Lists the expected code for a whole cycle, the code for a single sample, and whether the
    // failure counts as a refused quota. The two codes agree for relay HTTP failures except 429,
    // which a sample reports as quota_retry. Failures without a relay HTTP status keep their kind
    // in the cycle code where they have one, but a sample reports them as plain "error".
    void errorCodes_data() {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<bool>("quotaRefusal");
        // A code sent by the relay wins over the status, so this gives upstream_busy and not
        // http_503. Plain literals may be streamed into the QString columns because Qt Test stores
        // them as QString.
        QTest::newRow("relay 503 with a code")
            << relayHttp(503, QStringLiteral("upstream_busy")) << "upstream_busy"
            << "upstream_busy" << false;
        QTest::newRow("relay 503") << relayHttp(503) << "http_503"
                                   << "http_503" << false;
        QTest::newRow("relay 502") << relayHttp(502) << "http_502"
                                   << "http_502" << false;
        QTest::newRow("relay 429") << relayHttp(429) << "http_429"
                                   << "quota_retry" << true;
        // The relay's own code still names the cycle, while the sample code and the refusal follow
        // from the status 429 alone.
        QTest::newRow("relay 429 with a code")
            << relayHttp(429, QStringLiteral("classify_limit")) << "classify_limit"
            << "quota_retry" << true;
        // A 403 is ambiguous, so the quota that comes with it decides: with 0 remaining it is a
        // quota refusal, with 3 remaining in the next row it is not.
        QTest::newRow("relay 403 with nothing left") << relayHttp(403, std::nullopt, quota(0)) << "http_403"
                                                     << "http_403" << true;
        QTest::newRow("relay 403 with quota left") << relayHttp(403, std::nullopt, quota(3)) << "http_403"
                                                   << "http_403" << false;
        // The status is written out as it is, sign included, so -1 becomes http_-1 and is not
        // treated as a special case.
        QTest::newRow("not an HTTP answer") << relayHttp(-1) << "http_-1"
                                            << "http_-1" << false;
        QTest::newRow("relay transport")
            << thrown(RelayError::transport(QStringLiteral("reset"))) << "transport"
            << "error" << false;
        QTest::newRow("relay off") << thrown(RelayError::disabled()) << "relay_disabled"
                                   << "error" << false;
        QTest::newRow("relay empty image") << thrown(RelayError::emptyImage()) << "empty_image"
                                           << "error" << false;
        QTest::newRow("relay bad JSON") << thrown(RelayError::badJSON()) << "bad_json"
                                        << "error" << false;
        QTest::newRow("camera timeout") << thrown(CaptureError::timeout()) << "capture"
                                        << "error" << false;
        QTest::newRow("still not re-encoded") << thrown(CaptureError::empty()) << "capture"
                                              << "error" << false;
        // The same status 429 from the direct client is no quota refusal, since the quota tracked
        // here is the relay's. Treating it as one would cap the relay for a failure it had no part
        // in.
        QTest::newRow("direct HTTP 429")
            << thrown(MiniMaxError::http(429, QStringLiteral("slow down"))) << "error"
            << "error" << false;
        QTest::newRow("direct missing key") << thrown(MiniMaxError::missingKey()) << "error"
                                            << "error" << false;
        QTest::newRow("anything else") << thrown(std::runtime_error("boom")) << "error"
                                       << "error" << false;
    }

    void errorCodes() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, cycle);
        QFETCH(QString, sample);
        QFETCH(bool, quotaRefusal);
        // First the relay failure is extracted beforehand and passed in, then nothing is passed.
        // Both must give the same code, so a caller may skip the extraction and the error itself
        // is examined.
        QCOMPARE(CloudFailures::cycleErrorCode(error, CloudFailures::relayHTTP(error)), cycle);
        QCOMPARE(CloudFailures::cycleErrorCode(error, std::nullopt), cycle);
        QCOMPARE(CloudFailures::sampleErrorCode(error), sample);
        QCOMPARE(CloudFailures::isClassifyQuotaRefusal(error), quotaRefusal);
    }

    // Only a relay error of the HTTP kind yields a status. A relay transport failure and an HTTP
    // failure of the direct client both yield nothing, though one shares the type and the other
    // the idea of a status.
    void relayHTTPOnlyFromRelayHttpFailures() {
        QCOMPARE(CloudFailures::relayHTTP(relayHttp(503))->status, 503);
        QVERIFY(!CloudFailures::relayHTTP(thrown(RelayError::transport(QStringLiteral("x")))));
        QVERIFY(!CloudFailures::relayHTTP(thrown(MiniMaxError::http(500, {}))));
        // A null pointer means there was no error and must give an empty result.
        // std::rethrow_exception requires a non-null pointer, so null cannot be examined by
        // rethrowing it.
        QVERIFY(!CloudFailures::relayHTTP(nullptr));
        // A given relay failure decides the code, whatever the error.
        RelayHTTPError given;
        // Without this given failure the camera timeout would be coded "capture", so the result
        // shows which of the two arguments wins.
        given.status = 500;
        QCOMPARE(CloudFailures::cycleErrorCode(thrown(CaptureError::timeout()), given),
                 QStringLiteral("http_500"));
    }

    // The maps use short names that the test translates to the store's keys. An expected time of
    // 0.0 stands for the 1970 epoch, which is what a missing or unusable time reads as.
    void circuitLoad_data() {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<qint64>("fails");
        QTest::addColumn<double>("openUntil");
        QTest::addColumn<double>("lastProbe");
        QTest::newRow("nothing stored") << QVariantMap{} << qint64(0) << 0.0 << 0.0;
        // A count below zero loads as 0, so a damaged value cannot put the failure count further
        // from opening than a fresh start.
        QTest::newRow("negative count")
            << QVariantMap{{QStringLiteral("fails"), qint64(-4)}} << qint64(0) << 0.0 << 0.0;
        QTest::newRow("stored state") << QVariantMap{{QStringLiteral("fails"), qint64(3)},
                                                     {QStringLiteral("open"), 1773119100.5},
                                                     {QStringLiteral("probe"), 1773118800.25}}
                                      << qint64(3) << 1773119100.5 << 1773118800.25;
        // Whole seconds stored as an integer are accepted as a time, unlike the string and the
        // boolean in the next row. Those fall back to the defaults and are not converted: the text
        // "2" does not become a count of 2.
        QTest::newRow("times stored as integers")
            << QVariantMap{{QStringLiteral("open"), qint64(1773119100)}} << qint64(0) << 1773119100.0 << 0.0;
        QTest::newRow("wrong types") << QVariantMap{{QStringLiteral("fails"), QStringLiteral("2")},
                                                    {QStringLiteral("open"), true}}
                                     << qint64(0) << 0.0 << 0.0;
    }

    void circuitLoad() {
        QFETCH(QVariantMap, stored);
        QFETCH(qint64, fails);
        QFETCH(double, openUntil);
        QFETCH(double, lastProbe);
        MemoryPreferences preferences;
        const std::pair<QString, QLatin1StringView> keys[] = {
            {QStringLiteral("fails"), CircuitStore::failsKey},
            {QStringLiteral("open"), CircuitStore::openUntilKey},
            {QStringLiteral("probe"), CircuitStore::lastProbeKey}};
        for (const auto& [name, key] : keys) {
            // A name missing from the map gives an invalid QVariant, which matches no branch
            // below, so its key stays absent instead of being stored as zero.
            const QVariant value = stored.value(name);
            // The setter is picked by the exact type because the type of the stored value is what
            // is being tested. Writing everything through one setter would make the wrong-type
            // rows meaningless.
            if (value.typeId() == QMetaType::LongLong)
                preferences.setInt(key, value.toLongLong());
            else if (value.typeId() == QMetaType::Double)
                preferences.setDouble(key, value.toDouble());
            else if (value.typeId() == QMetaType::QString)
                preferences.setString(key, value.toString());
            else if (value.typeId() == QMetaType::Bool)
                preferences.setBool(key, value.toBool());
        }
        const StoredCircuitState state = CircuitStore::load(preferences);
        QCOMPARE(state.consecutiveFailures, fails);
        QCOMPARE(state.openUntil, Moment::fromSecondsSince1970(openUntil));
        QCOMPARE(state.lastProbe, Moment::fromSecondsSince1970(lastProbe));
        QVERIFY(preferences.keys().size() == stored.size()); // loading writes nothing
    }

    // Save compares what was stored with the new state, both judged at the given wall time, and
    // reports a change between open and closed. The steps build on each other: each save is the
    // "before" of the next one.
    void circuitSaveReportsFlips() {
        MemoryPreferences preferences;
        const ClockReading first = inTheNightAnd(0);
        // One failure leaves the circuit closed; the second in a row, 8 s later, opens it for 300
        // s. That is why the stored end is 308 s after the start of the test.
        CloudCircuitState state = CloudCircuitPolicy::onFailure({}, first.steady);
        QCOMPARE(CircuitStore::save(preferences, stored(state, first), first.wall), CircuitStore::Flip::none);
        const ClockReading second = inTheNightAnd(8);
        state = CloudCircuitPolicy::onFailure(state, second.steady);
        QCOMPARE(CircuitStore::save(preferences, stored(state, second), second.wall),
                 CircuitStore::Flip::opened);
        QCOMPARE(CircuitStore::load(preferences), stored(state, second));
        QCOMPARE(CircuitStore::load(preferences).openUntil, inTheNight.addingSeconds(308));
        QCOMPARE(preferences.intValue(CircuitStore::failsKey), std::optional<std::int64_t>(2));
        QVERIFY(preferences.doubleValue(CircuitStore::openUntilKey).has_value());

        // A failed probe extends the open time: still open, no flip.
        const ClockReading probe = inTheNightAnd(70);
        // The probe is noted before its failure is applied, both at 70 s. The circuit was due to
        // stay open until 308 s, so it is open before and after this save.
        state =
            CloudCircuitPolicy::onFailure(CloudCircuitPolicy::noteProbe(state, probe.steady), probe.steady);
        QCOMPARE(CircuitStore::save(preferences, stored(state, probe), probe.wall), CircuitStore::Flip::none);

        // A success while open closes it; the closed state keeps the distant past through the store.
        const CloudCircuitState closed = CloudCircuitPolicy::onSuccess(state);
        const ClockReading after = inTheNightAnd(130);
        QCOMPARE(CircuitStore::save(preferences, stored(closed, after), after.wall),
                 CircuitStore::Flip::closed);
        QCOMPARE(CircuitStore::load(preferences), StoredCircuitState());
        QCOMPARE(CircuitStore::load(preferences).openUntil, Moment::distantPast());
        // Read back at the earlier reading of 70 s, when the circuit had been open, the cleared
        // state still allows a call. Its distant past must therefore stay in the past when moved
        // to the monotonic clock.
        QCOMPARE(CloudCircuitPolicy::action(
                     CircuitStore::onSteadyClock(CircuitStore::load(preferences), probe), probe.steady),
                 CloudCircuitAction::call);
    }

    // Two failures at 0 s open the circuit until 300 s. By 400 s it has already ended by itself,
    // so a success then changes nothing and must not be announced as a closing.
    void circuitThatRanOutIsNotReportedClosed() {
        MemoryPreferences preferences;
        const ClockReading opened = inTheNightAnd(0);
        CloudCircuitState open =
            CloudCircuitPolicy::onFailure(CloudCircuitPolicy::onFailure({}, opened.steady), opened.steady);
        CircuitStore::save(preferences, stored(open, opened), opened.wall);
        const ClockReading later = inTheNightAnd(400);
        QCOMPARE(
            CircuitStore::save(preferences, stored(CloudCircuitPolicy::onSuccess(open), later), later.wall),
            CircuitStore::Flip::none);
    }

    // A relaunch reads the stored times onto the monotonic clock; one that lies further ahead than its
    // own period (the clock was set back since it was stored) reads as now.
    void circuitMemoryReadsStoredTimesAtLaunch_data() {
        // The signs differ between the columns: a stored probe at -200 lies in the past and is
        // expected as 200 s ago. The expected times are distances from the steady clock's now, so
        // they do not depend on its absolute value.
        QTest::addColumn<double>("openUntil"); // stored, seconds from the wall clock's now
        QTest::addColumn<double>("lastProbe");
        QTest::addColumn<double>("openFor"); // read, seconds from the monotonic now
        QTest::addColumn<double>("probedAgo");
        QTest::addColumn<int>("action");
        // The probe was 200 s ago, long enough for another one while the circuit is open. With 30
        // s, as in the next row, the action stays local.
        QTest::newRow("open 100 s more")
            << 100.0 << -200.0 << 100.0 << 200.0 << int(CloudCircuitAction::probe);
        QTest::newRow("probed 30 s ago") << 270.0 << -30.0 << 270.0 << 30.0 << int(CloudCircuitAction::local);
        // An open circuit lasts 300 s, so 3600 s ahead cannot be genuine. It reads as now, a
        // distance of 0, and the circuit no longer counts as open. Without this limit a clock set
        // back would block the cloud for an hour.
        QTest::newRow("open an hour more") << 3600.0 << -10.0 << 0.0 << 10.0 << int(CloudCircuitAction::call);
        // A probe cannot have happened in the future, so it reads as made just now. The open time
        // of 200 s is plausible and kept, which leaves the circuit open with its next probe not
        // yet due.
        QTest::newRow("probe an hour ahead")
            << 200.0 << 3600.0 << 200.0 << 0.0 << int(CloudCircuitAction::local);
        // Times in the past keep their distance and are not pulled up to now: 50 s past the end
        // and 350 s since the probe.
        QTest::newRow("ran out") << -50.0 << -350.0 << -50.0 << 350.0 << int(CloudCircuitAction::call);
    }
    void circuitMemoryReadsStoredTimesAtLaunch() {
        QFETCH(double, openUntil);
        QFETCH(double, lastProbe);
        QFETCH(double, openFor);
        QFETCH(double, probedAgo);
        QFETCH(int, action);
        const ClockReading now{inTheNight, MonitorClock::steadyMoment(5000000)};
        MemoryPreferences preferences;
        // Written straight through the store before the memory object exists, as an earlier run
        // would have left it. The first load of the new object is then the one that converts from
        // wall time.
        CircuitStore::save(preferences,
                           {3, inTheNight.addingSeconds(openUntil), inTheNight.addingSeconds(lastProbe)},
                           inTheNight);
        CircuitMemory memory(preferences);
        const CloudCircuitState state = memory.load(now);
        QCOMPARE(state.consecutiveFailures, std::int64_t(3));
        QCOMPARE(state.openUntil, now.steady.addingSeconds(openFor));
        QCOMPARE(state.lastProbe, now.steady.addingSeconds(-probedAgo));
        QCOMPARE(int(CloudCircuitPolicy::action(state, now.steady)), action);
    }

    // Within a run the circuit keeps its times on the monotonic clock whatever the wall clock does;
    // the stored and shown copy follows the wall clock of each save.
    void circuitMemoryHoldsOverClockSteps() {
        MemoryPreferences preferences;
        CircuitMemory memory(preferences);
        const ClockReading opened{inTheNight, MonitorClock::steadyMoment(5000000)};
        QCOMPARE(memory.load(opened), CloudCircuitState());
        // Two failures at one reading are enough, as the count decides and not the time between
        // them. On the steady clock the circuit is now open until 5000300.
        const CloudCircuitState open = CloudCircuitPolicy::onFailure(
            CloudCircuitPolicy::onFailure(memory.load(opened), opened.steady), opened.steady);
        QCOMPARE(memory.save(open, opened), CircuitStore::Flip::opened);
        QCOMPARE(CircuitStore::load(preferences).openUntil, inTheNight.addingSeconds(300));

        // The wall clock went back an hour and 61 s passed: the probe is due, the circuit still open.
        const ClockReading back{inTheNight.addingSeconds(61 - 3600), opened.steady.addingSeconds(61)};
        // The state is compared as a whole: the kept steady times must be untouched by the wall
        // clock's jump, not converted again from the stored copy.
        QCOMPARE(memory.load(back), open);
        QCOMPARE(CloudCircuitPolicy::action(memory.load(back), back.steady), CloudCircuitAction::probe);
        // 239 s of the open time are left, and the wall clock shows 3539 s before the start.
        // Adding the two gives 3300 s before the start, which is 300 - 3600.
        QCOMPARE(memory.shownAt(back).openUntil, inTheNight.addingSeconds(300 - 3600));
        // Saving rewrites the stored end with the present wall clock, so a relaunch after the step
        // would still find the right remaining time. The circuit stays open, hence no flip.
        QCOMPARE(memory.save(CloudCircuitPolicy::noteProbe(open, back.steady), back),
                 CircuitStore::Flip::none);
        QCOMPARE(CircuitStore::load(preferences).openUntil, inTheNight.addingSeconds(300 - 3600));

        // Forward ten hours, 300 s after opening: closed on time.
        const ClockReading ahead{inTheNight.addingSeconds(300 + 36000), opened.steady.addingSeconds(300)};
        // At exactly 300 s the circuit is no longer open, so the end itself is excluded. The
        // ten-hour jump of the wall clock plays no part in this.
        QCOMPARE(CloudCircuitPolicy::action(memory.load(ahead), ahead.steady), CloudCircuitAction::call);
        QCOMPARE(memory.save(CloudCircuitPolicy::onSuccess(open), ahead), CircuitStore::Flip::none);
        QCOMPARE(CircuitStore::load(preferences).openUntil, Moment::distantPast());
    }

    // The used-up notice is given once for a sleep day, so repeated answers do not repeat the log
    // line. The cap is separate from it and holds whether or not a notice was due.
    void quotaUsedUpLineOncePerDay() {
        MemoryPreferences preferences;
        RelayQuotaMemory memory(preferences);
        QCOMPARE(memory.remember(quota(1), inTheNight), RelayQuotaMemory::Notice::none);
        QVERIFY(!memory.cappedAt(inTheNight));
        QCOMPARE(memory.remember(quota(0), inTheNight), RelayQuotaMemory::Notice::usedUp);
        QVERIFY(memory.cappedAt(inTheNight));
        QCOMPARE(memory.remember(quota(0), inTheNight), RelayQuotaMemory::Notice::none);
        // A remaining count below zero also means used up. The notice for this day was already
        // given by the direct remember call above, and a refusal shares that memory.
        QCOMPARE(memory.absorbFailure(relayHttp(403, std::nullopt, quota(-1)), inTheNight).notice,
                 RelayQuotaMemory::Notice::none);
        // Another day's used-up quota is due again.
        QCOMPARE(memory.remember(quota(0, QStringLiteral("2026-03-11")), nextSleepDay),
                 RelayQuotaMemory::Notice::usedUp);
        // Something left again clears the cap.
        QCOMPARE(memory.remember(quota(5, QStringLiteral("2026-03-11")), nextSleepDay),
                 RelayQuotaMemory::Notice::none);
        QVERIFY(!memory.cappedAt(nextSleepDay));
    }

    void quotaIsStoredWithItsSleepDay() {
        MemoryPreferences preferences;
        RelayQuotaMemory memory(preferences);
        // A quota without a day is filed under the sleep day of the moment passed in, since a cap
        // without a day could not be ended.
        memory.remember(quota(7, QString()), inTheNight);
        QCOMPARE(memory.quota()->sleepDay, QStringLiteral("2026-03-10"));
        RelayQuotaMemory reloaded(preferences);
        // Constructing the memory does not read the preferences; load has to be called first.
        // Until then a stored quota is not visible.
        QVERIFY(!reloaded.quota());
        reloaded.load();
        QCOMPARE(reloaded.quota(), memory.quota());
        QCOMPARE(GatewayQuotaStore::load(preferences), memory.quota());
    }

    void quotaOfAnAnswerTakesTheAnswersDay() {
        MemoryPreferences preferences;
        RelayQuotaMemory memory(preferences);
        CloudClassification answer = fakeLabel();
        // An answer that carries no quota leaves the memory empty; nothing is assumed about the
        // remaining calls.
        QCOMPARE(memory.rememberClassification(answer, inTheNight), RelayQuotaMemory::Notice::none);
        QVERIFY(!memory.quota());
        answer.quota = quota(0, QString());
        answer.sleepDay = QStringLiteral("2026-03-09");
        // The day named by the answer beats the day of the current moment. The notice is still due
        // for 9 March, while the cap for that day does not touch calls made on 10 March.
        QCOMPARE(memory.rememberClassification(answer, inTheNight), RelayQuotaMemory::Notice::usedUp);
        QCOMPARE(memory.quota()->sleepDay, QStringLiteral("2026-03-09"));
        QVERIFY(!memory.cappedAt(inTheNight)); // used up on the day before
    }

    void refusalWithoutNumbers() {
        MemoryPreferences preferences;
        RelayQuotaMemory memory(preferences);
        // A 429 without numbers still caps the day, but no quota is made up for it: quota() stays
        // empty. The notice says that the limit is unknown instead of reporting a used-up count.
        const auto first = memory.absorbFailure(relayHttp(429), inTheNight);
        QCOMPARE(first.http->status, 429);
        QCOMPARE(first.notice, RelayQuotaMemory::Notice::unknownLimit);
        QVERIFY(memory.cappedAt(inTheNight));
        QVERIFY(!memory.quota());
        QCOMPARE(memory.absorbFailure(relayHttp(429), inTheNight).notice, RelayQuotaMemory::Notice::none);
        // A quota with something left logs the next number-less refusal again.
        memory.remember(quota(50), inTheNight);
        // Remaining calls end the cap and also reset the notice, so the next refusal without
        // numbers is announced as a new event.
        QVERIFY(!memory.cappedAt(inTheNight));
        QCOMPARE(memory.absorbFailure(relayHttp(429), inTheNight).notice,
                 RelayQuotaMemory::Notice::unknownLimit);
        // Other failures say nothing about the quota.
        QCOMPARE(memory.absorbFailure(relayHttp(503), inTheNight).notice, RelayQuotaMemory::Notice::none);
        // Failures of the direct client carry no relay answer, so the returned http part is empty,
        // whereas a relay 503 would fill it without affecting the quota.
        QVERIFY(!memory.absorbFailure(thrown(MiniMaxError::badJSON()), inTheNight).http);
    }

    void capEndsWithItsSleepDay() {
        MemoryPreferences preferences;
        RelayQuotaMemory memory(preferences);
        memory.absorbFailure(relayHttp(429), inTheNight);
        QVERIFY(memory.cappedAt(inTheNight.addingSeconds(3600)));
        QVERIFY(!memory.cappedAt(nextSleepDay));
        // A refusal naming its sleep day caps that day.
        memory.absorbFailure(relayHttp(429, std::nullopt, std::nullopt, QStringLiteral("2026-03-11")),
                             inTheNight);
        // The cap now belongs to 11 March and replaces the one for 10 March, as a single day is
        // held at a time. The present moment is therefore free again.
        QVERIFY(!memory.cappedAt(inTheNight));
        QVERIFY(memory.cappedAt(nextSleepDay));
        // A refusal's quota without a day takes the refusal's day.
        memory.absorbFailure(relayHttp(403, std::nullopt, quota(0, QString()), QStringLiteral("2026-03-11")),
                             inTheNight);
        QCOMPARE(memory.quota()->sleepDay, QStringLiteral("2026-03-11"));
    }

    void relayAnswers() {
        Cloud cloud;
        // The route also has a key, yet the relay is asked first and the direct client is left
        // alone because the relay succeeded.
        const auto outcome = cloud.classify(route(true, true));
        QCOMPARE(outcome.value->vote, FrameVote::maskOn);
        QCOMPARE(cloud.relay.requests.size(), 1);
        QCOMPARE(cloud.relay.requests[0].jpeg, QByteArray("still"));
        QCOMPARE(cloud.relay.requests[0].deviceId, QStringLiteral("device-1"));
        QCOMPARE(cloud.relay.requests[0].appVersion, QStringLiteral("0.1.0 (1)"));
        QVERIFY(cloud.direct.calls.isEmpty());
        QCOMPARE(cloud.fallbacks, 0);
    }

    void failedRelayFallsBackToTheKey() {
        Cloud cloud;
        // Only the status is set; the empty braces leave the remaining parts of the error unset.
        cloud.relay.answers.pushFailure(RelayError::http(RelayHTTPError{503, {}, {}, {}, {}}));
        cloud.direct.answers.push(fakeLabel(FrameVote::maskOff));
        const auto outcome = cloud.classify(route(true, true));
        QCOMPARE(outcome.value->vote, FrameVote::maskOff);
        // The callback runs before the direct client is asked, and the direct request takes its
        // key and endpoint from the route while the image is the same one the relay refused.
        QCOMPARE(cloud.fallbacks, 1);
        QCOMPARE(cloud.direct.requests.size(), 1);
        QCOMPARE(cloud.direct.requests[0].apiKey, QStringLiteral("sk-test-key-123"));
        QCOMPARE(cloud.direct.requests[0].endpoint, QUrl(QStringLiteral("https://llm.example/v1")));
        QCOMPARE(cloud.direct.requests[0].jpeg, QByteArray("still"));

        cloud.relay.answers.pushFailure(RelayError::transport(QStringLiteral("reset")));
        cloud.direct.answers.pushFailure(MiniMaxError::http(500, QStringLiteral("down")));
        const auto both = cloud.classify(route(true, true));
        // When both fail, the direct client's error is the one thrown. The relay's failure is gone
        // by then, so the cycle code is "error" and not "transport".
        QCOMPARE(both.errorAs<MiniMaxError>()->status(), 500);
        QCOMPARE(CloudFailures::cycleErrorCode(both.error, CloudFailures::relayHTTP(both.error)),
                 QStringLiteral("error"));
    }

    void failedRelayWithoutKeyIsThrown() {
        Cloud cloud;
        cloud.relay.answers.pushFailure(RelayError::http(RelayHTTPError{429, {}, {}, {}, {}}));
        const auto outcome = cloud.classify(route(true, false));
        QCOMPARE(outcome.errorAs<RelayError>()->httpError().status, 429);
        // Without a key there is nothing to fall back to, so the callback is not even asked and
        // the caller gets the relay's 429, from which the quota can still be read.
        QCOMPARE(cloud.fallbacks, 0);
        QVERIFY(cloud.direct.calls.isEmpty());
    }

    void abandonedFallbackThrowsTheRelayError() {
        Cloud cloud;
        cloud.allowFallback = false;
        cloud.relay.answers.pushFailure(RelayError::badJSON());
        const auto outcome = cloud.classify(route(true, true));
        QCOMPARE(outcome.errorAs<RelayError>()->kind(), RelayError::Kind::badJSON);
        // The count is 1 although no fallback took place: the callback was asked and answered no.
        // The original relay error then reaches the caller, not one about the abandoned fallback.
        QCOMPARE(cloud.fallbacks, 1);
        QVERIFY(cloud.direct.calls.isEmpty());
    }

    void withoutTheRelayTheDirectClientAnswers() {
        Cloud cloud;
        cloud.direct.answers.pushFailure(MiniMaxError::missingKey());
        // With the relay off the direct client is used even when the route has no key; the missing
        // key then shows up as that client's error. This is the normal path, so no fallback is
        // counted.
        const auto outcome = cloud.classify(route(false, false));
        QCOMPARE(outcome.errorAs<MiniMaxError>()->kind(), MiniMaxError::Kind::missingKey);
        QVERIFY(cloud.relay.calls.isEmpty());
        QCOMPARE(cloud.fallbacks, 0);
    }

    void routeFromTheConfiguration() {
        MemoryPreferences preferences;
        MapInfoDictionary info;
        // The value "Off" disables the relay although the entry is present, and the spaces around
        // the key are trimmed before it counts as one.
        info.set(QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral("Off"));
        info.set(QStringLiteral("MINIMAX_API_KEY"), QStringLiteral(" sk-abcdefgh "));
        info.set(QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.3"));
        CloudRoute direct = CloudRoute::current(info, preferences);
        QVERIFY(!direct.usesRelay);
        QVERIFY(direct.hasKey);
        QCOMPARE(direct.apiKey, QStringLiteral("sk-abcdefgh"));
        QCOMPARE(direct.endpoint, AppSecrets::minimaxEndpoint(info));
        QVERIFY(direct.deviceId.isEmpty());
        QVERIFY(preferences.keys().isEmpty()); // no device stamp made for the direct client
        QCOMPARE(direct.appVersion, QStringLiteral("1.3"));

        info.set(QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral("https://relay.test"));
        const CloudRoute relayed = CloudRoute::current(info, preferences);
        QVERIFY(relayed.usesRelay);
        QVERIFY(!relayed.deviceId.isEmpty());
        // Asking again gives the same id, so it is made once and then read from the preferences. A
        // new one for each route would make one device look like many to the relay.
        QCOMPARE(CloudRoute::current(info, preferences).deviceId, relayed.deviceId);
    }

    void imageDonationIsOnlyRead() {
        MemoryPreferences preferences;
        QVERIFY(!imageDonationEnabled(preferences));
        preferences.setString(QStringLiteral("image_donation_enabled"), QStringLiteral("true"));
        // A stored text "true" does not count as consent, and neither does a missing value.
        // Donation is on only for a real boolean, so a mistyped entry fails towards off.
        QVERIFY(!imageDonationEnabled(preferences));
        preferences.setBool(QStringLiteral("image_donation_enabled"), true);
        QVERIFY(imageDonationEnabled(preferences));
    }

private:
    static CloudRoute route(bool usesRelay, bool hasKey) {
        CloudRoute r;
        r.usesRelay = usesRelay;
        r.hasKey = hasKey;
        // The key is kept in step with hasKey, so no test route claims a key it lacks or carries
        // one it denies.
        r.apiKey = hasKey ? QStringLiteral("sk-test-key-123") : QString();
        r.endpoint = QUrl(QStringLiteral("https://llm.example/v1"));
        r.deviceId = QStringLiteral("device-1");
        r.appVersion = QStringLiteral("0.1.0 (1)");
        return r;
    }

    // Bundles the two fakes with the fallback callback's answer and its count. The coroutine holds
    // pointers to the members, so the object has to outlive the task it starts; runTask drains the
    // events before returning.
    struct Cloud {
        FakeRelayClassifier relay;
        FakeDirectClassifier direct;
        int fallbacks = 0;
        bool allowFallback = true;

        ControllerTaskOutcome<CloudClassification> classify(CloudRoute r) {
            return runTask(classifyCloud(QByteArray("still"), std::move(r), &relay, &direct, [this] {
                // Counted before the answer is given, so a refused fallback is counted too.
                ++fallbacks;
                return allowFallback;
            }));
        }
    };
};

SOMVALE_TEST(TestCloudBookkeeping)
#include "test_cloud_bookkeeping.moc"
