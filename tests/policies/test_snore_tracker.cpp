#include "policies/snore_tracker.h"
#include "policies/snore_snapshot.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

namespace {
// Feeds verdicts written as "TTF…" at 700 ms spacing from `start`, returning the time after the last.
std::int64_t feed(SnoreTracker& tracker, const char* verdicts, std::int64_t start = 0)
{
    std::int64_t t = start;
    for (const char* c = verdicts; *c; ++c, t += 700)
        tracker.onWindow(*c == 'T', t);
    return t;
}
} // namespace

class TestSnoreTracker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void confirmsOnFourInARowAndMeasuresDuration()
    {
        SnoreTracker tracker;
        feed(tracker, "TTT");
        QVERIFY(!tracker.confirmed());
        tracker.onWindow(true, 2100);
        QVERIFY(tracker.confirmed());
        QCOMPARE(tracker.confirmedForMs(), 0);
        tracker.onWindow(false, 2800);
        QVERIFY(tracker.confirmed());
        QCOMPARE(tracker.confirmedForMs(), 700);
        // A window time before the confirmation's start never gives a negative duration.
        tracker.onWindow(false, 1000);
        QVERIFY(tracker.confirmed());
        QCOMPARE(tracker.confirmedForMs(), 0);
    }

    void needsFourInARow()
    {
        SnoreTracker tracker;
        feed(tracker, "TTTFTTT");
        QVERIFY(!tracker.confirmed());
        QCOMPARE(tracker.positives(), 6);
        QCOMPARE(tracker.confirmedForMs(), 0);
    }

    void holdsWhileThreeOfEightRemain()
    {
        SnoreTracker tracker;
        feed(tracker, "TTTTFFFF"); // eighth verdict: four T held
        QVERIFY(tracker.confirmed());
        QCOMPARE(tracker.windowCount(), 8);
        tracker.onWindow(false, 5600); // ninth: the oldest T drops, three remain
        QVERIFY(tracker.confirmed());
        QCOMPARE(tracker.positives(), 3);
        QCOMPARE(tracker.confirmedForMs(), 5600 - 2100);
        tracker.onWindow(false, 6300); // tenth: two remain
        QVERIFY(!tracker.confirmed());
        QCOMPARE(tracker.positives(), 2);
        QCOMPARE(tracker.confirmedForMs(), 0);
        QCOMPARE(tracker.windowCount(), 8);

        // Positives are back at the hold level, but a new confirmation needs four in a row again.
        std::int64_t t = feed(tracker, "TTT", 7000);
        QCOMPARE(tracker.positives(), 3);
        QVERIFY(!tracker.confirmed());
        tracker.onWindow(true, t);
        QVERIFY(tracker.confirmed());
        QCOMPARE(tracker.confirmedForMs(), 0); // timed from the new confirming window
    }

    void endingWindowCannotStartAgain()
    {
        // hold 3 > confirm 2: the window that drops below the hold level also ends two T in a row.
        SnoreTracker tracker(2, 3, 3);
        feed(tracker, "TT");
        QVERIFY(tracker.confirmed());
        tracker.onWindow(false, 1400); // T T F: 2 < 3 ends it
        QVERIFY(!tracker.confirmed());
        tracker.onWindow(true, 2100); // T F T: not two in a row
        QVERIFY(!tracker.confirmed());
        tracker.onWindow(true, 2800); // F T T: confirms
        QVERIFY(tracker.confirmed());
        tracker.onWindow(true, 3500); // T T T: keeps its start
        QCOMPARE(tracker.confirmedForMs(), 700);
    }

    void resetForgetsEverything()
    {
        SnoreTracker tracker;
        feed(tracker, "TTTTT");
        QVERIFY(tracker.confirmed());
        tracker.reset();
        QVERIFY(!tracker.confirmed());
        QCOMPARE(tracker.confirmedForMs(), 0);
        QCOMPARE(tracker.positives(), 0);
        QCOMPARE(tracker.windowCount(), 0);
        feed(tracker, "TTT", 10000);
        QVERIFY(!tracker.confirmed()); // the verdicts before the reset do not count
    }

    void historyOfAtLeastOne()
    {
        SnoreTracker tracker(1, 1, 0);
        tracker.onWindow(true, 0);
        tracker.onWindow(true, 500);
        QCOMPARE(tracker.windowCount(), 1);
        QVERIFY(tracker.confirmed());
        QCOMPARE(tracker.confirmedForMs(), 500);
    }

    void snapshotDefaults()
    {
        QCOMPARE(SnoreSnapshot::off, SnoreSnapshot{});
        QCOMPARE(SnoreSnapshot::off.state, SnoreListenState::off);
        const SnoreSnapshot confirmed{.state = SnoreListenState::confirmed, .confirmedForMs = 700, .positives = 5,
                                      .windows = 8, .rms = 0.02f};
        QVERIFY(confirmed != SnoreSnapshot::off);
        SnoreSnapshot other = confirmed;
        other.rms = 0.021f;
        QVERIFY(other != confirmed);
    }
};

SOMVALE_TEST(TestSnoreTracker)
#include "test_snore_tracker.moc"
