/*
 * Checks how text from outside is made fit to show: control characters are removed or turned into
 * blanks, and the result is cut to a number of characters. The first test feeds the cleaning alone
 * from a table; the second runs the whole path, where a window is cut first, then cleaned, then
 * counted.
 */
#include "core/text.h"
#include "core/text_window.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

class TestOutsideText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Control characters and the bidirectional embeddings, overrides and isolates go; their neighbours
    // in Unicode, and everything else, stay.
    void withoutControls_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain text unchanged") << u"quota_exhausted 中转 😷"_qs << u"quota_exhausted 中转 😷"_qs;
        // Just the ESC and BEL characters go; the printable rest of a sequence, such as [31m,
        // stays as text.
        QTest::newRow("terminal colour and title")
            << u"\x1b[31mred\x1b[0m \x1b]0;title\x07!"_qs << u"[31mred[0m ]0;title!"_qs;
        // A hex escape swallows the hex digits after it, so \x9B before b would read as 0x9BB; the
        // QChar pieces keep them apart.
        QTest::newRow("C1 controls, DEL and NUL")
            << (u"a"_qs + QChar(0x9B) + u"b"_qs + QChar(0x7F) + u"c"_qs + QChar(0) + u"d"_qs) << u"abcd"_qs;
        QTest::newRow("line breaks and tabs become blanks")
            << (u"a\tb\nc\rd\ve\ff"_qs + QChar(0x85) + u"g"_qs) << u"a b c d e f g"_qs;
        QTest::newRow("line and paragraph separators become blanks")
            << (u"line"_qs + QChar(0x2028) + u"next"_qs + QChar(0x2029) + u"para"_qs) << u"line next para"_qs;
        // An x stands before each of the nine, so a neighbour lost with them would shorten the
        // result.
        QString overrides;
        for (char16_t u : {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069})
            overrides += u"x"_qs + QChar(u);
        QTest::newRow("every embedding, override and isolate") << overrides << u"xxxxxxxxx"_qs;
        QString neighbours;
        for (char16_t u : {0x2027, 0x202F, 0x2065, 0x206A, 0x200F, 0x00A0})
            neighbours += QChar(u);
        QTest::newRow("their neighbours stay") << neighbours << neighbours;
        // Shown with the override, the name would read invoiceexe.jpg.
        QTest::newRow("reversed file name") << u"invoice\u202Egpj.exe"_qs << u"invoicegpj.exe"_qs;
    }
    void withoutControls() {
        QFETCH(QString, text);
        QFETCH(QString, clean);
        QCOMPARE(Text::withoutControls(text), clean);
    }

    void outsideTextIsCleanedAndBounded() {
        // Removed characters do not use up the limit: abcd is left, and 3 of it are kept.
        QCOMPARE(Text::outsideText(u"\u202Eab"_qs + QChar(0x1b) + u"cd"_qs, 3), u"abc"_qs);
        // Cut at whole characters.
        QCOMPARE(Text::outsideText(u"👩‍👩‍👧x"_qs, 1), u"👩‍👩‍👧"_qs);
        // A huge text costs one window and comes back at its bound.
        const QString huge = QString(400 * 1024, u'z');
        QCOMPARE(Text::outsideText(huge, 64), QString(64, u'z'));
        // The controls fill the window, so the text behind them is not reached and the result is
        // empty.
        const QString controls = QString(Text::cutWindowUnits, QChar(0x1b)) + u"late"_qs;
        QCOMPARE(Text::outsideText(controls, 64), QString());
    }
};

SOMVALE_TEST(TestOutsideText)
#include "test_outside_text.moc"
