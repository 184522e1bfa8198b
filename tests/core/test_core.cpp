/*
 * Pins down the edges of clock readings, number conversion, text handling, raw enum names and
 * cancellation. Qt Test runs a private slot as a test of its own, but a slot ending in _data fills
 * a table of rows for the slot it is named after, which then runs once per row. The slots share no
 * state, so one can be changed or run without the others. The expected values dwell on overflow,
 * NaN, empty text and malformed bytes.
 */
#include "core/cancel_token.h"
#include "core/interface_enums.h"
#include "core/moment.h"
#include "core/saturating.h"
#include "core/text.h"

#include <QTest>

#include "support/test_registry.h"

#include <cmath>
#include <limits>

using namespace somvale;

class TestCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void momentKeepsSubMillisecondDifferences()
    {
        // In microseconds this is 1.7e15, below 2^53 (about 9.0e15), so a double carries it
        // exactly and the 1500 added next is not blurred.
        const Moment a = Moment::fromSecondsSince1970(1700000000.0);
        const Moment b = a.addingMicroseconds(1500);
        QCOMPARE(b.secondsSince(a), 0.0015);
        QCOMPARE(a.secondsSince(b), -0.0015);
        QVERIFY(a < b);
        // -1 microsecond is -0.001 ms: truncating division would give 0 here.
        QCOMPARE(Moment::fromMicroseconds(-1).millisecondsSince1970(), -1); // floors before 1970
    }

    void distantPastAndFutureNeverOverflow()
    {
        const Moment past = Moment::distantPast();
        QCOMPARE(past.toDateTime().date(), QDate(1, 1, 1));
        QCOMPARE(Moment::distantFuture().toDateTime().date(), QDate(4001, 1, 1));
        QVERIFY(past < Moment::fromSecondsSince1970(0));
        // The rules add and subtract huge spans from it; every step saturates.
        QCOMPARE(past.addingSeconds(-1e300), Moment::fromMicroseconds(std::numeric_limits<std::int64_t>::min()));
        QCOMPARE(past.addingSeconds(1e300), Moment::fromMicroseconds(std::numeric_limits<std::int64_t>::max()));
        // Year 1 lies about 6.2e10 seconds before 1970, so with the 1e9 the gap is near 6.3e10.
        QVERIFY(Moment::fromSecondsSince1970(1e9).secondsSince(past) > 6e10);
        const Moment lowest = Moment::fromMicroseconds(std::numeric_limits<std::int64_t>::min());
        const Moment highest = Moment::fromMicroseconds(std::numeric_limits<std::int64_t>::max());
        // The gap is 2^64 - 1 microseconds, about 1.84e13 seconds and twice what a signed 64-bit
        // integer can hold.
        QVERIFY(highest.secondsSince(lowest) > 1.8e13); // computed in doubles when integers overflow
        // NaN compares false with any bound, so range checks alone would let it through; it has to
        // end as the default moment.
        QCOMPARE(Moment::fromSecondsSince1970(std::nan("")), Moment());
        QCOMPARE(Moment::fromSecondsSince1970(HUGE_VAL), highest);
    }

    void saturatingConversion_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("truncates") << 2.9 << qint64(2);
        QTest::newRow("negative truncates toward zero") << -2.9 << qint64(-2);
        QTest::newRow("nan") << std::nan("") << qint64(0);
        // The largest qint64 is 2^63 - 1, which a double cannot hold and rounds up to 2^63. This
        // input is therefore just out of range, and a plain cast of it would be undefined.
        QTest::newRow("2^63") << 9223372036854775808.0 << std::numeric_limits<qint64>::max();
        QTest::newRow("+inf") << HUGE_VAL << std::numeric_limits<qint64>::max();
        QTest::newRow("-inf") << -HUGE_VAL << std::numeric_limits<qint64>::min();
        // The range is lopsided: -2^63 is itself the minimum, so it converts exactly and needs no
        // clamping.
        QTest::newRow("-2^63 fits") << -9223372036854775808.0 << std::numeric_limits<qint64>::min();
    }
    void saturatingConversion()
    {
        QFETCH(double, value);
        QFETCH(qint64, expected);
        QCOMPARE(saturatingInt64(value), expected);
    }

    void trimming_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QStringLiteral(" \t\r\n\v\f MASK_ON \n") << QStringLiteral("MASK_ON");
        QTest::newRow("next line and separators")
            << (QString(QChar(0x85)) + QChar(0x2028) + QChar(0x2029) + QChar(0x3000) + u"x"_qs + QChar(0xA0))
            << QStringLiteral("x");
        QTest::newRow("inner kept") << QStringLiteral("  a  b ") << QStringLiteral("a  b");
        // QString compares null and empty as equal, so this row accepts either.
        QTest::newRow("all blank") << QStringLiteral(" \n ") << QString();
        QTest::newRow("zero width space is not white space") << QString(QChar(0x200B)) << QString(QChar(0x200B));
    }
    void trimming()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Text::trimmed(input), expected);
        // A value is present exactly when something is left: the blank row gives none, the zero
        // width space row gives one.
        QCOMPARE(Text::trimmedNonEmpty(input).has_value(), !expected.isEmpty());
    }

    void userPerceivedCharacters()
    {
        const QString family = QStringLiteral("👨‍👩‍👧");
        // Twelve UTF-16 units but four characters: e with its accent (2 units), the family held
        // together by zero width joiners (8) and two ideographs (1 each).
        const QString text = QStringLiteral("e\u0301") + family + QStringLiteral("口罩");
        QCOMPARE(Text::characterCount(text), 4);
        QCOMPARE(Text::prefixCharacters(text, 2), QStringLiteral("e\u0301") + family);
        QCOMPARE(Text::prefixCharacters(text, 10), text);
        QCOMPARE(Text::prefixCharacters(text, 0), QString());
        QCOMPARE(Text::characterCount(QString()), 0);
    }

    void whitespaceCollapse()
    {
        // A run shrinks to one space at the ends too, so the outer blanks are kept and not
        // trimmed.
        QCOMPARE(Text::collapseWhitespace(QStringLiteral(" a \t\n b\u3000\u2028c ")), QStringLiteral(" a b c "));
        // Vertical tab and NEL are not white space for the collapse (they are for trimming).
        const QString kept = QStringLiteral("a\vb") + QChar(0x85) + QStringLiteral("c");
        QCOMPARE(Text::collapseWhitespace(kept), kept);
    }

    void strictUtf8()
    {
        QCOMPARE(Text::decodeUtf8Strict(QByteArray("\xe5\x8f\xa3", 3)), std::optional<QString>(QStringLiteral("口")));
        QVERIFY(!Text::decodeUtf8Strict(QByteArray("ok\xff", 3)));
        QVERIFY(!Text::decodeUtf8Strict(QByteArray("\xe5\x8f", 2))); // cut in the middle of a character
        // C0 AF would spell '/', which already has a one-byte form.
        QVERIFY(!Text::decodeUtf8Strict(QByteArray("\xc0\xaf", 2))); // overlong form
        // Empty input is valid and gives an empty string, not the missing value that marks bad
        // bytes.
        QCOMPARE(Text::decodeUtf8Strict(QByteArray()), std::optional<QString>(QString()));
    }

    void interfaceEnums()
    {
        QCOMPARE(fillLightModeFromRaw(QStringLiteral("REAR_AMBIENT")), FillLightMode::rearAmbient);
        QVERIFY(!fillLightModeFromRaw(QStringLiteral("rear_ambient")));
        QCOMPARE(appLanguageFromRaw(QStringLiteral("en")), AppLanguage::en);
        // Raw names match exactly: another case or an added region makes the name unknown.
        QVERIFY(!appLanguageFromRaw(QStringLiteral("EN")));
        QVERIFY(!appLanguageFromRaw(QStringLiteral("en-US")));
        QVERIFY(!appLanguageFromRaw(QString()));
        QCOMPARE(allAppLanguages(), (QList<AppLanguage>{AppLanguage::zh, AppLanguage::en}));
        QCOMPARE(rawValue(allFillLightModes().first()), QStringLiteral("FRONT_SCREEN"));
    }

    void cancelTokenRunsCallbacksOnce()
    {
        CancelToken token;
        int calls = 0;
        // The removed callback would add 100, so a failed removal shows as 101 and cannot pass for
        // a small miscount.
        const auto removed = token.onCancel([&] { calls += 100; });
        token.onCancel([&] { ++calls; });
        token.removeCallback(removed);
        // A copy shares the token's state: cancelling the copy runs the callback registered on the
        // token, and the second cancel runs nothing.
        CancelToken copy = token;
        copy.cancel();
        token.cancel();
        QVERIFY(token.isCancelled());
        QCOMPARE(calls, 1);
        token.onCancel([&] { ++calls; }); // already cancelled: runs at once
        QCOMPARE(calls, 2);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it, or the
// meta-object is missing at link time.
SOMVALE_TEST(TestCore)
#include "test_core.moc"
