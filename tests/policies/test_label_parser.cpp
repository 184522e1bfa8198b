/*
 * Checks how LabelParser::parse turns free reply text into a CloudClassification. The vote comes
 * from a label found in the text, in upper or lower case, within a window at its start. A label
 * that is found gives confidence 0.85, and none gives uncertain with 0.35. Separately, raw keeps
 * the trimmed text cut to 80 visible characters, so the label that decided the vote may be missing
 * from it. Token counts, quota and sleep day stay unset.
 */
#include "policies/label_parser.h"

#include "core/text_window.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

class TestLabelParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decidesTheVote_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<FrameVote>("vote");
        QTest::addColumn<double>("confidence");
        QTest::newRow("lower case") << QStringLiteral("mask_off") << FrameVote::maskOff << 0.85;
        QTest::newRow("inside a sentence")
            << QStringLiteral("The mask is MASK_OFF.") << FrameVote::maskOff << 0.85;
        // MASK_ON stands first here, yet MASK_OFF decides, so the position in the text is not the
        // rule.
        QTest::newRow("both labels: off wins")
            << QStringLiteral("MASK_ON, not MASK_OFF") << FrameVote::maskOff << 0.85;
        QTest::newRow("mask on") << QStringLiteral("Mask_On") << FrameVote::maskOn << 0.85;
        // A blank may stand for the underscore in NO_PERSON, but not in MASK_ON, where the same
        // spelling gives uncertain.
        QTest::newRow("no person with blank") << QStringLiteral("no person") << FrameVote::noPerson << 0.85;
        QTest::newRow("no person label") << QStringLiteral("NO_PERSON") << FrameVote::noPerson << 0.85;
        QTest::newRow("hyphen is no label") << QStringLiteral("NO-PERSON") << FrameVote::uncertain << 0.35;
        QTest::newRow("mask on with blank") << QStringLiteral("MASK ON") << FrameVote::uncertain << 0.35;
        QTest::newRow("uncertain") << QStringLiteral("UNCERTAIN") << FrameVote::uncertain << 0.35;
        QTest::newRow("empty") << QString() << FrameVote::uncertain << 0.35;
        QTest::newRow("prose") << QStringLiteral("I cannot see the face") << FrameVote::uncertain << 0.35;
        // Unicode upper-casing: the long s (ſ) becomes S.
        QTest::newRow("unicode upper case") << QStringLiteral("ma\u017Fk_off") << FrameVote::maskOff << 0.85;
    }
    void decidesTheVote() {
        QFETCH(QString, reply);
        QFETCH(FrameVote, vote);
        QFETCH(double, confidence);
        const CloudClassification c = LabelParser::parse(reply);
        QCOMPARE(c.vote, vote);
        QCOMPARE(c.confidence, confidence);
        QCOMPARE(c.promptTokens, -1);
        QCOMPARE(c.completionTokens, -1);
        QVERIFY(!c.quota);
        QVERIFY(!c.sleepDay);
    }

    void rawIsTrimmedAndCutButVoteReadsEverything() {
        // 200 characters after two line breaks; the label sits beyond the 80th visible character.
        const QString body =
            QString(100, QLatin1Char('x')) + QStringLiteral(" MASK_OFF ") + QString(90, QLatin1Char('y'));
        // The two line breaks must go before the cut. If they counted towards the 80 characters,
        // raw would hold only 78 of the x.
        const QString reply = QStringLiteral("\n\n") + body;
        const CloudClassification c = LabelParser::parse(reply);
        QCOMPARE(c.vote, FrameVote::maskOff);
        QCOMPARE(c.raw, body.left(80));
    }

    void rawCountsUserPerceivedCharacters() {
        // 79 letters, then an emoji family (one character of several code units), then more.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        const QString reply = QStringLiteral("\t ") + QString(79, QLatin1Char('a')) + family +
                              QStringLiteral("e\u0301 tail\u2028");
        QCOMPARE(LabelParser::parse(reply).raw, QString(79, QLatin1Char('a')) + family);
        // Inner white space stays; the ends lose the Unicode separators too.
        QCOMPARE(LabelParser::parse(QStringLiteral("\u3000MASK_ON  \n ok\u2029")).raw,
                 QStringLiteral("MASK_ON  \n ok"));
    }

    // Only the start of a huge reply is read: a label beyond the window is not looked for.
    void hugeReplyIsReadOnlyAtItsStart_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<FrameVote>("vote");
        const qsizetype window = Text::cutWindowUnits;
        // window - 8 letters and the 8 of MASK_OFF fill the window exactly, so the last unit still
        // has to be read.
        QTest::newRow("label ends the window")
            << QString(window - 8, u'x') + u"MASK_OFF"_qs << FrameVote::maskOff;
        // Only MASK falls inside the window here, and half a label does not count.
        QTest::newRow("label cut by the window end")
            << QString(window - 4, u'x') + u"MASK_OFF"_qs << FrameVote::uncertain;
        QTest::newRow("label beyond the window")
            << QString(window, u'x') + u" MASK_OFF"_qs + QString(1 << 20, u'y') << FrameVote::uncertain;
        // A whole window of blanks comes first. It has to be dropped before the window is
        // measured, or nothing but blanks would be read.
        QTest::newRow("leading white space is not counted")
            << QString(window, u' ') + QString(window - 8, u'x') + u"MASK_OFF"_qs << FrameVote::maskOff;
    }
    void hugeReplyIsReadOnlyAtItsStart() {
        QFETCH(QString, reply);
        QFETCH(FrameVote, vote);
        const CloudClassification c = LabelParser::parse(reply);
        QCOMPARE(c.vote, vote);
        // Holds for each row because its visible text starts with at least 80 x. With window - 8
        // letters in front of the label, this needs a window of 88 units or more.
        QCOMPARE(c.raw, QString(80, u'x'));
    }
};

SOMVALE_TEST(TestLabelParser)
#include "test_label_parser.moc"
