/*
 * Checks the cheap first cut of a text, measured in UTF-16 units and not in characters. A table
 * tries texts around the limit, mostly where a surrogate pair meets it, and a second test pins the
 * default size by going one unit over.
 */
#include "core/text_window.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

class TestTextWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cutWindow_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("units");
        QTest::addColumn<QString>("window");
        const QString face = QStringLiteral("\U0001F637"); // two UTF-16 units
        QTest::newRow("shorter text whole") << QStringLiteral("abc") << qsizetype(4) << QStringLiteral("abc");
        QTest::newRow("exactly the size") << QStringLiteral("abcd") << qsizetype(4) << QStringLiteral("abcd");
        QTest::newRow("longer text cut")
            << QStringLiteral("abcdef") << qsizetype(4) << QStringLiteral("abcd");
        // The pair takes units 3 and 4, so the limit falls just behind it.
        QTest::newRow("pair kept whole before the end")
            << (u"ab"_qs + face + u"cd"_qs) << qsizetype(4) << (u"ab"_qs + face);
        // Unit 4 would be the first half of the pair, so the window gives it up and ends at 3, one
        // short of the limit.
        QTest::newRow("pair not split at the end")
            << (u"abc"_qs + face + u"d"_qs) << qsizetype(4) << QStringLiteral("abc");
        QTest::newRow("pair of the whole text kept")
            << (u"abc"_qs + face) << qsizetype(5) << (u"abc"_qs + face);
        // No low surrogate follows, so there is no pair to protect and the full 4 units are
        // returned.
        QTest::newRow("lone high surrogate at the end is cut like any unit")
            << (u"abc"_qs + QChar(0xD83D) + u"x"_qs) << qsizetype(4) << (u"abc"_qs + QChar(0xD83D));
        QTest::newRow("nothing asked") << QStringLiteral("abc") << qsizetype(0) << QString();
    }
    void cutWindow() {
        QFETCH(QString, text);
        QFETCH(qsizetype, units);
        QFETCH(QString, window);
        QCOMPARE(Text::cutWindow(text, units), window);
    }

    void defaultWindowKeepsNormalTextsWhole() {
        // Exactly the default size, which is still returned whole; the one unit added below is
        // what gets cut.
        const QString reply(Text::cutWindowUnits, QLatin1Char('x'));
        QCOMPARE(Text::cutWindow(reply), reply);
        QCOMPARE(Text::cutWindow(reply + u'y').size(), Text::cutWindowUnits);
    }
};

SOMVALE_TEST(TestTextWindow)
#include "test_text_window.moc"
