/*
 * Checks how SnoreFusion::fuse turns a camera flag, an optional vote and the length of snoring in
 * milliseconds into one AlarmDecision. The camera comes first: with its flag set the result is a
 * camera alarm, whatever the snoring time. Otherwise snoring must last 12 s when the vote is
 * maskOn, and 6 s for the other votes tested or none. Until then the decision is pendingSnore,
 * which raises no alarm, and without snoring it is quiet.
 */
#include "policies/snore_fusion.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

namespace somvale {
// Readable failures for QCOMPARE.
char* toString(const AlarmDecision& d)
{
    QString text;
    // as gives a null pointer when the decision is of another kind, so the first match names it
    // and quiet is what remains.
    if (const auto* c = d.as<AlarmDecision::Camera>())
        text = QStringLiteral("camera(%1)").arg(c->audioAssisted);
    else if (const auto* s = d.as<AlarmDecision::Snore>())
        text = QStringLiteral("snore(%1, %2)").arg(s->confirmedSeconds).arg(s->vote ? rawValue(*s->vote) : QStringLiteral("none"));
    else if (const auto* p = d.as<AlarmDecision::PendingSnore>())
        text = QStringLiteral("pendingSnore(%1, %2)").arg(p->elapsedSeconds).arg(p->needSeconds);
    else
        text = QStringLiteral("quiet");
    // QTest frees this text with delete[], which matches the allocation in qstrdup. A pointer into
    // the temporary byte array would be invalid after the return.
    return qstrdup(text.toUtf8().constData());
}
} // namespace somvale

using OptionalVote = std::optional<FrameVote>;
Q_DECLARE_METATYPE(OptionalVote)
Q_DECLARE_METATYPE(AlarmDecision)

class TestSnoreFusion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fuses_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<OptionalVote>("vote");
        QTest::addColumn<bool>("snoring");
        QTest::addColumn<qint64>("forMs");
        QTest::addColumn<AlarmDecision>("expected");
        const OptionalVote none;
        const OptionalVote on = FrameVote::maskOn;
        const OptionalVote off = FrameVote::maskOff;
        // The argument of camera follows the snoring flag and not its length: it is true here with
        // 0 ms and false in the next row with 50000 ms.
        QTest::newRow("camera with snoring") << true << off << true << qint64(0) << AlarmDecision::camera(true);
        QTest::newRow("camera without snoring") << true << on << false << qint64(50000) << AlarmDecision::camera(false);
        QTest::newRow("no snoring stays quiet") << false << on << false << qint64(50000) << AlarmDecision::quiet();
        // One millisecond short of the limit, 11999 ms is cut to 11 of the 12 s needed. At 12000
        // ms the same input becomes an alarm.
        QTest::newRow("mask on just short") << false << on << true << qint64(11999) << AlarmDecision::pendingSnore(11, 12);
        QTest::newRow("mask on long enough") << false << on << true << qint64(12000) << AlarmDecision::snore(12, on);
        QTest::newRow("no vote just short") << false << none << true << qint64(5999) << AlarmDecision::pendingSnore(5, 6);
        QTest::newRow("no vote long enough") << false << none << true << qint64(6000) << AlarmDecision::snore(6, none);
        QTest::newRow("seconds truncate") << false << none << true << qint64(6999) << AlarmDecision::snore(6, none);
        // A maskOff vote raises no alarm by itself while the camera flag is off. It only sets the
        // time that snoring needs, here 6 s with 0 elapsed.
        QTest::newRow("mask off just confirmed") << false << off << true << qint64(0) << AlarmDecision::pendingSnore(0, 6);
        QTest::newRow("no person needs the short time") << false << OptionalVote(FrameVote::noPerson) << true
                                                        << qint64(6500) << AlarmDecision::snore(6, FrameVote::noPerson);
    }
    void fuses()
    {
        QFETCH(bool, camera);
        QFETCH(OptionalVote, vote);
        QFETCH(bool, snoring);
        QFETCH(qint64, forMs);
        QFETCH(AlarmDecision, expected);
        QCOMPARE(SnoreFusion::fuse(camera, vote, snoring, forMs), expected);
    }

    void shouldAlarmAndEquality()
    {
        QVERIFY(AlarmDecision::camera(false).shouldAlarm());
        QVERIFY(AlarmDecision::snore(6, std::nullopt).shouldAlarm());
        QVERIFY(!AlarmDecision::pendingSnore(5, 6).shouldAlarm());
        QVERIFY(!AlarmDecision::quiet().shouldAlarm());
        // A default-built decision is quiet, so one that was not yet set raises no alarm.
        QVERIFY(!AlarmDecision().shouldAlarm());
        QCOMPARE(AlarmDecision().kind(), AlarmDecision::Kind::quiet);
        QCOMPARE(AlarmDecision::pendingSnore(5, 6).kind(), AlarmDecision::Kind::pendingSnore);

        QVERIFY(AlarmDecision::camera(true) != AlarmDecision::camera(false));
        // The seconds match, but an absent vote is not the same as maskOff.
        QVERIFY(AlarmDecision::snore(6, std::nullopt) != AlarmDecision::snore(6, FrameVote::maskOff));
        // The elapsed time matches and only the needed time differs, so both have to take part in
        // the comparison.
        QVERIFY(AlarmDecision::pendingSnore(5, 6) != AlarmDecision::pendingSnore(5, 12));
        QVERIFY(AlarmDecision::snore(6, std::nullopt) == AlarmDecision::snore(6, std::nullopt));
        QVERIFY(AlarmDecision::quiet() == AlarmDecision());
    }
};

SOMVALE_TEST(TestSnoreFusion)
#include "test_snore_fusion.moc"
