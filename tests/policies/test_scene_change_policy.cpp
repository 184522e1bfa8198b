/*
 * Checks that a lasting change of signature fires once and then stays quiet. observe compares a
 * signature with the baseline in a SceneWatch and returns an Outcome with the next watch and a
 * fired flag. The caller has to pass that watch into the next call, since the streak is kept
 * there. A mean difference of at least 0.12 adds to the streak, and the third such round fires and
 * marks the watch as used. From then on the watch no longer changes.
 */
#include "policies/scene_change_policy.h"

#include "support/test_registry.h"

#include <QTest>

using namespace somvale;

namespace {

// With 16 equal values, the mean difference between two such signatures is simply the difference
// of their values, such as 0.2 between 0.5 and 0.7.
QList<float> uniform(float value) {
    return QList<float>(16, value);
}

} // namespace

class TestSceneChangePolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Feeds signatures into a fresh watch; `fired` lists the round (1-based) that fired, 0 for none.
    void observeSequence_data() {
        QTest::addColumn<QList<QList<float>>>("signatures");
        QTest::addColumn<qint64>("streak");
        QTest::addColumn<int>("firedAt");
        QTest::addColumn<bool>("used");

        const QList<float> base = uniform(0.5f);
        const QList<float> changed = uniform(0.7f);
        QTest::newRow("first signature is the baseline")
            << QList<QList<float>>{base} << qint64(0) << 0 << false;
        QTest::newRow("third changed round fires")
            << QList<QList<float>>{base, changed, changed, changed} << qint64(3) << 4 << true;
        QTest::newRow("fourth changed round changes nothing")
            << QList<QList<float>>{base, changed, changed, changed, changed} << qint64(3) << 4 << true;
        // The streak runs 1, 0, 1. Without the reset by the unchanged round it would end at 2.
        QTest::newRow("unchanged round resets the streak")
            << QList<QList<float>>{base, changed, base, changed} << qint64(1) << 0 << false;
        // 0.6 and 0.4 are 0.2 apart, but each is only 0.1 away from the baseline of 0.5. Comparing
        // neighbouring rounds instead of the baseline would count changes here.
        QTest::newRow("a difference of 0.1 never counts")
            << QList<QList<float>>{base, uniform(0.6f), uniform(0.4f), uniform(0.6f), uniform(0.6f)}
            << qint64(0) << 0 << false;
        // One value of 1.92 among 16 gives a mean of 1.92 / 16 = 0.12. Dividing by a power of two
        // adds no rounding error, so the limit is hit exactly.
        QList<float> oneBright = uniform(0.0f);
        oneBright[5] = 1.92f; // mean difference exactly 0.12f
        QTest::newRow("a mean difference of exactly 0.12 counts")
            << QList<QList<float>>{uniform(0.0f), oneBright, oneBright, oneBright} << qint64(3) << 4 << true;
        // The empty signature neither adds to the streak nor resets it, so the changed rounds
        // before and after it make 2.
        QTest::newRow("empty signature leaves the watch")
            << QList<QList<float>>{base, changed, {}, changed} << qint64(2) << 0 << false;
        // Four values cannot be compared with 16, so the streak of 2 is dropped and counting
        // starts again from the new baseline.
        QTest::newRow("signature of another length is a new baseline")
            << QList<QList<float>>{base, changed, changed, QList<float>(4, 0.9f)} << qint64(0) << 0 << false;
    }
    void observeSequence() {
        QFETCH(QList<QList<float>>, signatures);
        QFETCH(qint64, streak);
        QFETCH(int, firedAt);
        QFETCH(bool, used);

        SceneWatch watch;
        int fired = 0;
        for (int i = 0; i < signatures.size(); ++i) {
            const SceneChangePolicy::Outcome outcome = SceneChangePolicy::observe(watch, signatures[i]);
            if (outcome.fired) {
                QCOMPARE(fired, 0); // at most once per pause
                fired = i + 1;
            }
            // The new watch exists only in the outcome. Without this line each round would start
            // from an empty watch and no streak could build up.
            watch = outcome.watch;
        }
        QCOMPARE(watch.streak, streak);
        QCOMPARE(fired, firedAt);
        QCOMPARE(watch.usedThisPause, used);
        // A changed scene never becomes the baseline; only a first or a differently sized one does.
        const QList<float>& last = signatures.last();
        // Looks at the first and last signature alone, so it fits rows where another length comes
        // last. A row that changes length and then goes back would need its own expected baseline.
        const QList<float>& expectedBaseline =
            last.isEmpty() || last.size() == signatures.first().size() ? signatures.first() : last;
        QCOMPARE(watch.baseline, expectedBaseline);
    }

    void usedWatchStaysQuiet() {
        const SceneWatch used{uniform(0.5f), 3, true};
        // On an unused watch, 0.9 would count as a change and the four values would become the
        // baseline. Here neither may touch the watch.
        for (const QList<float>& signature : {uniform(0.9f), QList<float>(4, 0.1f), QList<float>()}) {
            const SceneChangePolicy::Outcome outcome = SceneChangePolicy::observe(used, signature);
            QCOMPARE(outcome.watch, used);
            QVERIFY(!outcome.fired);
        }
    }

    void meanAbsDelta_data() {
        QTest::addColumn<QList<float>>("a");
        QTest::addColumn<QList<float>>("b");
        QTest::addColumn<float>("expected");
        QTest::newRow("empty first") << QList<float>() << QList<float>{1.0f} << 0.0f;
        // Different lengths give 0, the same as equal signatures. A caller that must tell the two
        // apart has to compare the lengths itself.
        QTest::newRow("lengths differ") << QList<float>{0.0f, 1.0f} << QList<float>{1.0f} << 0.0f;
        QTest::newRow("both empty") << QList<float>() << QList<float>() << 0.0f;
        // The differences are 1, 1, 0 and 0.5, so the mean is 2.5 / 4 = 0.625. Signed differences
        // would cancel out in part.
        QTest::newRow("mean of absolute differences")
            << QList<float>{0.0f, 1.0f, 0.5f, 0.25f} << QList<float>{1.0f, 0.0f, 0.5f, 0.75f} << 0.625f;
    }
    void meanAbsDelta() {
        QFETCH(QList<float>, a);
        QFETCH(QList<float>, b);
        QFETCH(float, expected);
        QCOMPARE(SceneChangePolicy::meanAbsDelta(a, b), expected);
    }
};

SOMVALE_TEST(TestSceneChangePolicy)
#include "test_scene_change_policy.moc"
