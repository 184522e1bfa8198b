/*
 * Checks the rule that reminds once when a mask has been worn for twelve hours without a break.
 * observe takes the state, a vote, whether the guard is armed and a steady time, and returns an
 * outcome holding the next state and an effect, which the caller must carry into the next call.
 * The night tests replay lists of votes this way and collect the reminders. The other tests turn
 * to the policy's own self-check: it must accept the real rule, name the first case a faulty rule
 * breaks, and stop a program when it fails.
 */
#include "policies/continuous_wear_policy.h"

#include "support/test_registry.h"

#include <QProcess>
#include <QTest>


using namespace somvale;

namespace {

// Hour 0 of every night. It lies far enough from the clock's zero that votes at negative hours are
// still ordinary times.
const SteadyMoment start = SteadyMoment::fromUptimeMilliseconds(1'700'000'000'000);

// One vote at a number of hours after start. The defaults let rows leave out armed when the guard
// is on.
struct Vote {
    double hours = 0;
    FrameVote vote = FrameVote::maskOn;
    bool armed = true;
};

// Mask-on votes every 8 minutes from `from` to `to` hours (inclusive of both ends).
QList<Vote> maskOnRun(double from, double to) {
    // Counting whole minutes keeps rounding errors from building up. The end is appended
    // separately because steps of 8 may miss it: a run to 11.9 hours is 714 minutes, and the last
    // step is 712. When a step does land on the end, that vote appears twice at the same time, so
    // a run ending at 12 hours also shows that the reminder doesn't repeat.
    QList<Vote> votes;
    for (int minute = qRound(from * 60); minute <= qRound(to * 60); minute += 8)
        votes.append({minute / 60.0, FrameVote::maskOn, true});
    votes.append({to, FrameVote::maskOn, true});
    return votes;
}

// The left list is taken by value, so appending leaves the caller's list as it was.
template <typename T> QList<T> operator+(QList<T> a, const QList<T>& b) {
    a.append(b);
    return a;
}

using Rule = ContinuousWearPolicy::Rule;
using ContinuousWearPolicy::Outcome;

} // namespace

// Lets a Rule be a column of a test table, whose cells are stored through Qt's metatype system.
// The macro must stand outside any namespace and before the first use of the type there.
Q_DECLARE_METATYPE(Rule)

class TestContinuousWearPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A night of votes: the hours at which reminders came, with the time worn each time.
    void night_data() {
        QTest::addColumn<QList<Vote>>("votes");
        QTest::addColumn<QList<double>>("remindedAtHours");
        QTest::addColumn<QList<double>>("wornHours");

        // Hour 0 stands for 22:00, so hour 12 is 10:00. Votes go on until hour 14 without a second
        // reminder.
        QTest::newRow("on from 22:00 reminds once at 10:00")
            << maskOnRun(0, 14) << QList<double>{12} << QList<double>{12};
        // No person at hour 6 ends the first episode. The next begins at 6.5, so its reminder is
        // due at 6.5 + 12 = 18.5.
        QTest::newRow("no person at 04:00 starts over")
            << maskOnRun(0, 6) + QList<Vote>{{6, FrameVote::noPerson}} + maskOnRun(6.5, 19)
            << QList<double>{18.5} << QList<double>{12};
        // Wear starts at hour 1, as the vote at 0 is unarmed. The unarmed votes at 5 and 7 don't
        // end it, and the one at 13 doesn't remind although twelve hours are complete. The armed
        // vote at 13.5 reminds with 12.5 hours worn.
        QTest::newRow("unarmed votes change nothing")
            << QList<Vote>{{0, FrameVote::maskOn, false},  {1, FrameVote::maskOn},
                           {5, FrameVote::maskOff, false}, {7, FrameVote::noPerson, false},
                           {13, FrameVote::maskOn, false}, {13.5, FrameVote::maskOn}}
            << QList<double>{13.5} << QList<double>{12.5};
        // Uncertain votes keep the episode but can't remind, so the vote at 12.5 passes quietly.
        // The time they cover still counts, and 13 hours are reported.
        QTest::newRow("12 hours passing in uncertain votes remind on the next mask-on")
            << maskOnRun(0, 11) + QList<Vote>{{11.5, FrameVote::uncertain},
                                              {12.5, FrameVote::uncertain},
                                              {13, FrameVote::maskOn}}
            << QList<double>{13} << QList<double>{13};
        // The mask comes off at 11.95 hours, and the new episode from 12 to 20 lasts only eight.
        QTest::newRow("mask off before 12 hours never reminds")
            << maskOnRun(0, 11.9) + QList<Vote>{{11.95, FrameVote::maskOff}} + maskOnRun(12, 20)
            << QList<double>() << QList<double>();
        // Mask off at 12.2 ends the episode and the mark that it was reminded. The next one starts
        // at 13 and is due at 25.
        QTest::newRow("a second episode reminds again")
            << maskOnRun(0, 12) + QList<Vote>{{12.2, FrameVote::maskOff}} + maskOnRun(13, 25)
            << QList<double>{12, 25} << QList<double>{12, 12};
        // The time worn comes out as -20 hours, which must neither remind nor be taken for a large
        // positive span.
        QTest::newRow("clock set back does not remind")
            << QList<Vote>{{0, FrameVote::maskOn}, {-20, FrameVote::maskOn}} << QList<double>()
            << QList<double>();
    }
    void night() {
        QFETCH(QList<Vote>, votes);
        QFETCH(QList<double>, remindedAtHours);
        QFETCH(QList<double>, wornHours);
        ContinuousWearState state;
        QList<double> reminded;
        QList<double> worn;
        for (const Vote& v : votes) {
            const Outcome outcome =
                ContinuousWearPolicy::observe(state, v.vote, v.armed, start.addingSeconds(v.hours * 3600));
            if (outcome.effect.isRemind()) {
                reminded.append(v.hours);
                // wornFor is an optional number of seconds, so it is read only after the effect is
                // known to be a reminder.
                worn.append(*outcome.effect.wornFor() / 3600);
            }
            state = outcome.state;
        }
        // A failed comparison leaves the test here, so the loop below never indexes past the
        // shorter list.
        QCOMPARE(reminded.size(), remindedAtHours.size());
        for (int i = 0; i < reminded.size(); ++i) {
            // Hours are turned into seconds and back, so they are compared with a tolerance of a
            // millionth of an hour, about 3.6 milliseconds.
            QVERIFY(qAbs(reminded[i] - remindedAtHours[i]) < 1e-6);
            QVERIFY2(qAbs(worn[i] - wornHours[i]) < 1e-6, qPrintable(QString::number(worn[i])));
        }
    }

    void theRuleItselfPassesTheCheck() {
        // No value means that every case passed. selfCheck would stop the program on a failure, so
        // this line comes first to report one as an ordinary test failure.
        QVERIFY(!ContinuousWearPolicy::selfCheckFailure().has_value());
        ContinuousWearPolicy::selfCheck(); // returns normally
    }

    // Faulty rules are caught by the first case they break.
    void checkCatchesFaultyRules_data() {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("precondition");

        // Each faulty rule wraps the real one and changes a single thing, so the case it breaks
        // can be traced to that change.
        const auto observe = ContinuousWearPolicy::observe;
        QTest::newRow("ignores armed") << Rule([=](const ContinuousWearState& s, FrameVote v, bool,
                                                   SteadyMoment now) { return observe(s, v, true, now); })
                                       << QStringLiteral("settle must not start wear") << true;
        QTest::newRow("never reminds")
            << Rule([=](const ContinuousWearState& s, FrameVote v, bool a, SteadyMoment now) {
                   // The real next state is kept, so only the missing reminder differs from the
                   // real rule.
                   return Outcome{observe(s, v, a, now).state, ContinuousWearPolicy::Effect::none()};
               })
            << QStringLiteral("12h should remind") << false;
        QTest::newRow("strictly after 12 hours")
            << Rule([=](const ContinuousWearState& s, FrameVote v, bool a, SteadyMoment now) {
                   Outcome o = observe(s, v, a, now);
                   // Drops the reminder only when exactly twelve hours have passed. Returning the
                   // old state keeps the episode from being marked as reminded, so a later vote
                   // would still remind and the limit itself is the only fault.
                   if (o.effect.wornFor() == ContinuousWearPolicy::remindAfter)
                       return Outcome{s.startedAt ? s : o.state, ContinuousWearPolicy::Effect::none()};
                   return o;
               })
            << QStringLiteral("12h should remind") << false;
        QTest::newRow("reminds again")
            << Rule([=](ContinuousWearState s, FrameVote v, bool a, SteadyMoment now) {
                   // The state is taken by value so the mark can be cleared before each vote,
                   // which makes every mask-on vote past twelve hours remind again.
                   s.reminded = false;
                   return observe(s, v, a, now);
               })
            << QStringLiteral("no repeat") << true;
        QTest::newRow("uncertain ends the episode")
            << Rule([=](const ContinuousWearState& s, FrameVote v, bool a, SteadyMoment now) {
                   // Turning uncertain into mask off makes one unclear frame end the episode.
                   return observe(s, v == FrameVote::uncertain ? FrameVote::maskOff : v, a, now);
               })
            << QStringLiteral("uncertain keeps episode") << true;
        QTest::newRow("no person keeps the episode")
            << Rule([=](const ContinuousWearState& s, FrameVote v, bool a, SteadyMoment now) {
                   // Turning no person into uncertain keeps an episode that should have ended.
                   return observe(s, v == FrameVote::noPerson ? FrameVote::uncertain : v, a, now);
               })
            << QStringLiteral("no person clears") << true;
        QTest::newRow("uncertain counts as mask on")
            << Rule([=](const ContinuousWearState& s, FrameVote v, bool a, SteadyMoment now) {
                   return observe(s, v == FrameVote::uncertain ? FrameVote::maskOn : v, a, now);
               })
            << QStringLiteral("uncertain does not start") << true;
        QTest::newRow("uncertain reminds within an episode")
            << Rule([=](const ContinuousWearState& s, FrameVote v, bool a, SteadyMoment now) {
                   // Changes the vote only within an episode. Without that condition the rule
                   // would fail earlier, on the case that an uncertain vote doesn't start wear, as
                   // the row above does.
                   return observe(s, v == FrameVote::uncertain && s.startedAt ? FrameVote::maskOn : v, a,
                                  now);
               })
            << QStringLiteral("uncertain past 12h does not alert") << true;
        QTest::newRow("unarmed mask-off clears")
            << Rule([=](const ContinuousWearState& s, FrameVote v, bool a, SteadyMoment now) {
                   // Arms mask-off votes only, so starting and reminding still follow the real
                   // rule.
                   return observe(s, v, a || v == FrameVote::maskOff, now);
               })
            << QStringLiteral("unarmed vote does not clear") << true;
    }
    void checkCatchesFaultyRules() {
        QFETCH(Rule, rule);
        QFETCH(QString, message);
        QFETCH(bool, precondition);
        const auto failure = ContinuousWearPolicy::selfCheckFailure(rule);
        QVERIFY(failure.has_value());
        // The exact text matters: it shows that the check stopped at the intended case and not at
        // some other one the faulty rule also breaks.
        QCOMPARE(QString::fromUtf8(failure->message), message);
        // Tells the two kinds of failure apart. The case that stops the probe program below is of
        // the precondition kind, and its output says so.
        QCOMPARE(failure->precondition, precondition);
    }

    // A failing check stops the program with its message (run in a separate program).
    void failingCheckStopsTheProgram() {
        QProcess probe;
        // Joins standard output and standard error, so the message is found whichever of them it
        // was written to.
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // The build must define WEAR_SELF_CHECK_PROBE as a string literal with the path of the
        // probe program.
        probe.start(QStringLiteral(WEAR_SELF_CHECK_PROBE), QStringList());
        // Returns false if the program can't be started or runs longer than 30 seconds, so neither
        // is mistaken for a stop by the check.
        QVERIFY(probe.waitForFinished(30000));
        const QByteArray output = probe.readAll();
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit); // stopped by abort, in every build type
        QVERIFY2(output.contains("Precondition failed: settle must not start wear"), output.constData());
    }
};

SOMVALE_TEST(TestContinuousWearPolicy)
#include "test_continuous_wear_policy.moc"
