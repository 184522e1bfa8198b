/*
 * Checks the counter that turns a run of mask-off votes into a single signal. onVote returns true
 * only on the vote that brings the run to the required length, and the run must break before it
 * can fire again. Mask on, no person, a second uncertain vote in a row or a reset breaks it. The
 * table test writes votes as letters and results as digits, and the last test looks at the two
 * streak counters directly.
 */
#include "policies/debouncer.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

// Each table row runs with its own Debouncer, so no streak carries over from one row to the next.
class TestDebouncer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Votes: O mask off, N mask on, P no person, U uncertain, R reset (no result). Results: 1 fired.
    void firesOncePerRun_data()
    {
        QTest::addColumn<int>("required");
        QTest::addColumn<QString>("votes");
        QTest::addColumn<QString>("fired");
        // The streak reaches 2 on the second vote, which fires. The third vote belongs to the same
        // run and stays silent.
        QTest::newRow("two in a row") << 2 << QStringLiteral("OOO") << QStringLiteral("010");
        QTest::newRow("run stays capped") << 2 << QStringLiteral("OOOOOO") << QStringLiteral("010000");
        // A single uncertain vote leaves the streak at 1, so the next mask off makes it 2 and
        // fires.
        QTest::newRow("one uncertain tolerated") << 2 << QStringLiteral("OUO") << QStringLiteral("001");
        // The second uncertain vote clears the streak, so two more mask-off votes are needed and
        // only the fifth vote fires.
        QTest::newRow("two uncertain break") << 2 << QStringLiteral("OUUOO") << QStringLiteral("00001");
        QTest::newRow("uncertain after firing keeps the run") << 2 << QStringLiteral("OOUO") << QStringLiteral("0100");
        // The run that fired ends at the second uncertain vote, so the two mask-off votes after it
        // form a new run and fire again.
        QTest::newRow("two uncertain after firing re-arm") << 2 << QStringLiteral("OOUUOO") << QStringLiteral("010001");
        QTest::newRow("no person breaks") << 2 << QStringLiteral("OPO") << QStringLiteral("000");
        QTest::newRow("mask on breaks") << 2 << QStringLiteral("ONOO") << QStringLiteral("0001");
        // Five letters give four digits, because a reset returns nothing to record.
        QTest::newRow("reset re-arms") << 2 << QStringLiteral("OOROO") << QStringLiteral("0101");
        QTest::newRow("long uncertain spell") << 2 << QStringLiteral("UUUUUUOO") << QStringLiteral("00000001");
        // Mask off clears the uncertain run, so two separate uncertain votes never break it.
        QTest::newRow("uncertain runs reset by mask off") << 3 << QStringLiteral("OUOUO") << QStringLiteral("00001");
        // With one vote required, the first mask off of every run fires: at the start, after no
        // person and after two uncertain votes.
        QTest::newRow("required one: every new run") << 1 << QStringLiteral("OOPOUUO") << QStringLiteral("1001001");
    }
    void firesOncePerRun()
    {
        QFETCH(int, required);
        QFETCH(QString, votes);
        QFETCH(QString, fired);
        Debouncer debouncer(required);
        QString actual;
        for (const QChar c : votes) {
            switch (c.toLatin1()) {
            case 'O': actual += debouncer.onVote(FrameVote::maskOff) ? u'1' : u'0'; break;
            case 'N': actual += debouncer.onVote(FrameVote::maskOn) ? u'1' : u'0'; break;
            case 'P': actual += debouncer.onVote(FrameVote::noPerson) ? u'1' : u'0'; break;
            case 'U': actual += debouncer.onVote(FrameVote::uncertain) ? u'1' : u'0'; break;
            default: debouncer.reset(); break;
            }
            // Checked after every letter, so the streak must stop at the required length even
            // within a long run.
            QVERIFY(debouncer.maskOffStreak() <= required);
        }
        QCOMPARE(actual, fired);
    }

    void countersAfterVotes()
    {
        Debouncer debouncer;
        (void)debouncer.onVote(FrameVote::maskOff);
        (void)debouncer.onVote(FrameVote::uncertain);
        // One uncertain vote raises its own counter but keeps the mask-off streak.
        QCOMPARE(debouncer.maskOffStreak(), 1);
        QCOMPARE(debouncer.uncertainStreak(), 1);
        (void)debouncer.onVote(FrameVote::uncertain);
        (void)debouncer.onVote(FrameVote::uncertain);
        QCOMPARE(debouncer.maskOffStreak(), 0);
        // The second uncertain vote cleared the mask-off streak, and the third only adds to this
        // counter: 1 + 2 = 3.
        QCOMPARE(debouncer.uncertainStreak(), 3); // keeps counting past the limit
        debouncer.reset();
        QCOMPARE(debouncer.uncertainStreak(), 0);
        QCOMPARE(debouncer.maskOffStreak(), 0);
    }
};

// The class uses Q_OBJECT in a .cpp file, so its moc output is included below it.
SOMVALE_TEST(TestDebouncer)
#include "test_debouncer.moc"
