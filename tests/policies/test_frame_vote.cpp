/*
 * Checks that FrameVote values go to their text labels and back, and that CloudClassification
 * equality notices changes in its optional and numeric fields. rawValue gives the label, and
 * frameVoteFromRaw takes it back only as an exact match, with an empty optional for anything else.
 * The tests build their own values and share no state.
 */
#include "policies/frame_vote.h"

#include <QSet>
#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

class TestFrameVote : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wireLabelsRoundTrip()
    {
        // The position in this list is the expected integer value, so maskOn must be 0 and
        // uncertain 3. Reordering the enumerators fails the comparison with i.
        const QList<FrameVote> order = {FrameVote::maskOn, FrameVote::maskOff, FrameVote::noPerson,
                                        FrameVote::uncertain};
        const QStringList labels = {QStringLiteral("MASK_ON"), QStringLiteral("MASK_OFF"),
                                    QStringLiteral("NO_PERSON"), QStringLiteral("UNCERTAIN")};
        for (qsizetype i = 0; i < order.size(); ++i) {
            QCOMPARE(static_cast<int>(order[i]), int(i)); // stored order
            QCOMPARE(rawValue(order[i]), labels[i]);
            QCOMPARE(frameVoteFromRaw(labels[i]), std::optional<FrameVote>(order[i]));
            // With the same seed, here 7, a vote must hash like its label text and not like its
            // integer.
            QCOMPARE(qHash(order[i], 7), qHash(labels[i], 7));
        }
        QSet<FrameVote> set(order.begin(), order.end());
        QCOMPARE(set.size(), 4);
    }

    void rawParseIsExact_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("lower case") << QStringLiteral("mask_on");
        QTest::newRow("surrounding blank") << QStringLiteral(" MASK_OFF");
        QTest::newRow("blank for underscore") << QStringLiteral("NO PERSON");
        QTest::newRow("empty") << QString();
    }
    void rawParseIsExact()
    {
        QFETCH(QString, raw);
        QCOMPARE(frameVoteFromRaw(raw), std::nullopt);
    }

    void classificationEqualityComparesEveryField()
    {
        const CloudClassification base(FrameVote::maskOn, 0.85, QStringLiteral("MASK_ON"));
        QCOMPARE(base.promptTokens, -1);
        QCOMPARE(base.completionTokens, -1);
        QVERIFY(!base.quota && !base.sleepDay);

        CloudClassification other = base;
        QVERIFY(other == base);
        other.quota = GatewayQuota{.classifyUsed = 1, .classifyLimit = 5, .classifyRemaining = 4, .sleepDay = {}};
        QVERIFY(other != base);
        CloudClassification same = other;
        QVERIFY(same == other);
        // Both sides still hold a quota, but 3 remaining against 4 must make them unequal, so
        // equality cannot stop at whether a quota is present.
        same.quota->classifyRemaining = 3;
        QVERIFY(same != other);

        other = base;
        other.sleepDay = QString();
        QVERIFY(other != base); // an empty sleep day is not an absent one
        other = base;
        other.completionTokens = 12;
        QVERIFY(other != base);
        other = base;
        other.confidence = 0.35;
        QVERIFY(other != base);
    }
};

SOMVALE_TEST(TestFrameVote)
#include "test_frame_vote.moc"
