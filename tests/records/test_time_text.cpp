/*
 * Checks time text in both directions: a Moment written out for a zone or as UTC, and text read
 * back into a Moment or refused. The formatting rows also send their expected text through the
 * parser, so writer and reader must agree on it. The parsing rows put each text through both the
 * string and the byte overload, with -1 marking text that must give no value.
 */
#include "records/time_text.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

// QTest's data tables carry a Moment by its meta type; the macro must stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(somvale::Moment)

class TestTimeText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formatsLocalTimeWithHandMadeOffset_data() {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QString>("expected");
        // The 900 microseconds past .123 tell cutting from rounding: the text must end in .123,
        // not .124.
        const Moment moment = Moment::fromMicroseconds(1767225909123900); // 2026-01-01T00:05:09.1239Z
        QTest::newRow("utc is Z") << moment << QTimeZone::utc() << u"2026-01-01T00:05:09.123Z"_qs;
        QTest::newRow("named zone ahead")
            << moment << QTimeZone("Asia/Shanghai") << u"2026-01-01T08:05:09.123+08:00"_qs;
        QTest::newRow("half-hour zone behind")
            << moment << QTimeZone("America/St_Johns") << u"2025-12-31T20:35:09.123-03:30"_qs;
        QTest::newRow("named zone at zero offset")
            << moment << QTimeZone("Europe/London") << u"2026-01-01T00:05:09.123Z"_qs;
        // The offset is 8 h 5 min 43 s, so 00:05:09 becomes 08:10:52, and the offset's own seconds
        // must be written too.
        QTest::newRow("offset with seconds")
            << moment << QTimeZone(8 * 3600 + 5 * 60 + 43) << u"2026-01-01T08:10:52.123+08:05:43"_qs;
        QTest::newRow("invalid zone is utc") << moment << QTimeZone() << u"2026-01-01T00:05:09.123Z"_qs;
        // One microsecond before 1970 lies in millisecond -1; cutting towards zero would give
        // 1970-01-01T00:00:00.000.
        QTest::newRow("before 1970 floors")
            << Moment::fromMicroseconds(-1) << QTimeZone::utc() << u"1969-12-31T23:59:59.999Z"_qs;
        QTest::newRow("leap day") << Moment::fromSecondsSince1970(1709251199.5) << QTimeZone::utc()
                                  << u"2024-02-29T23:59:59.500Z"_qs;
    }
    void formatsLocalTimeWithHandMadeOffset() {
        QFETCH(Moment, moment);
        QFETCH(QTimeZone, zone);
        QFETCH(QString, expected);
        QCOMPARE(TimeText::local(moment, zone), expected);
        // Reads back as the written millisecond.
        QCOMPARE(TimeText::parse(expected), Moment::fromMilliseconds(moment.millisecondsSince1970()));
    }

    void utcFormat() {
        QCOMPARE(TimeText::utc(Moment::fromMicroseconds(1767225909123999)), u"2026-01-01T00:05:09.123Z"_qs);
    }

    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expectedUs"); // -1: no value
        const qint64 midnight = 1767225600LL * 1000000;
        // 23:05:09 at +08:00 is 15:05:09 UTC: 15 hours plus 309 seconds (5 min 9 s), then 123000
        // microseconds for .123.
        QTest::newRow("local with offset")
            << u"2026-01-01T23:05:09.123+08:00"_qs << midnight + (15 * 3600 + 309) * 1000000LL + 123000;
        QTest::newRow("no fraction") << u"2026-01-01T00:00:00Z"_qs << midnight;
        // The seventh digit is cut: rounding would give 123457.
        QTest::newRow("six digits kept, more dropped")
            << u"2026-01-01T00:00:00.1234567Z"_qs << midnight + 123456;
        QTest::newRow("one digit") << u"2026-01-01T00:00:00.5Z"_qs << midnight + 500000;
        QTest::newRow("negative offset") << u"2025-12-31T20:30:00-03:30"_qs << midnight;
        QTest::newRow("offset without colon") << u"2026-01-01T08:00:00+0800"_qs << midnight;
        QTest::newRow("offset with seconds") << u"2026-01-01T08:05:43+08:05:43"_qs << midnight;
        QTest::newRow("leap day") << u"2024-02-29T00:00:00Z"_qs << 1709164800LL * 1000000;
        QTest::newRow("not a leap year") << u"2026-02-29T00:00:00Z"_qs << qint64(-1);
        QTest::newRow("31 April") << u"2026-04-31T00:00:00Z"_qs << qint64(-1);
        QTest::newRow("month 13") << u"2026-13-01T00:00:00Z"_qs << qint64(-1);
        // Refused, not rolled over to midnight of the next day; second 60 below is treated alike.
        QTest::newRow("hour 24") << u"2026-01-01T24:00:00Z"_qs << qint64(-1);
        QTest::newRow("leap second") << u"2026-01-01T23:59:60Z"_qs << qint64(-1);
        QTest::newRow("no zone") << u"2026-01-01T00:00:00"_qs << qint64(-1);
        QTest::newRow("blank for T") << u"2026-01-01 00:00:00Z"_qs << qint64(-1);
        QTest::newRow("empty fraction") << u"2026-01-01T00:00:00.Z"_qs << qint64(-1);
        QTest::newRow("trailing text") << u"2026-01-01T00:00:00Zx"_qs << qint64(-1);
        QTest::newRow("offset hour 24") << u"2026-01-01T00:00:00+24:00"_qs << qint64(-1);
        QTest::newRow("cut short") << u"2026-01-01T00:0"_qs << qint64(-1);
        // Unicode counts these as digits too, so a check with QChar::isDigit would let them
        // through.
        QTest::newRow("full-width digits") << u"２０２６-01-01T00:00:00Z"_qs << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }
    void parses() {
        QFETCH(QString, text);
        QFETCH(qint64, expectedUs);
        // As -1 is taken as the mark, no row can expect the microsecond just before 1970.
        const std::optional<Moment> expected =
            expectedUs == -1 ? std::nullopt : std::optional<Moment>(Moment::fromMicroseconds(expectedUs));
        QCOMPARE(TimeText::parse(text), expected);
        // The view borrows the temporary bytes, which live until the parse call is done.
        QCOMPARE(TimeText::parse(QByteArrayView(text.toUtf8())), expected);
    }
};

SOMVALE_TEST(TestTimeText)
#include "test_time_text.moc"
