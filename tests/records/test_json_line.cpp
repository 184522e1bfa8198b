/*
 * Runs JsonLine against lines written out by hand: which ones scanObject accepts as a single
 * strict JSON object, which members it hands over, and which number literals wholeNumber turns
 * into a 64-bit integer. scanObject takes a line and a callback and calls it with views of a
 * member's name and value. The later tests pass those views on to spells, decodeString and
 * wholeNumber, so the scanned line has to stay alive until they have finished.
 */
#include "records/json_line.h"

#include <QJsonDocument>
#include <QTest>

#include "support/test_registry.h"

using namespace somvale;

// QTest runs the private slots as tests, and a slot X_data fills the table of rows for slot X. The
// names and types in QFETCH must match the columns added there, or the row fails at run time.
class TestJsonLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checksLinesStrictly_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("isObject");
        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("blanks around") << QByteArray(" \t{ \"a\" : 1 }\r") << true;
        QTest::newRow("nested values")
            << QByteArray("{\"a\":[1,-0.5e+3,{\"b\":null}],\"c\":true,\"d\":false,\"e\":\"x\"}") << true;
        QTest::newRow("surrogate pair escape") << QByteArray("{\"a\":\"\\ud83d\\ude00\"}") << true;
        QTest::newRow("multi-byte text")
            << QByteArray("{\"a\":\"\xE5\x8F\xA3\xE7\xBD\xA9\xF0\x9F\x98\x80\"}") << true;
        QTest::newRow("array") << QByteArray("[1,2]") << false;
        QTest::newRow("string") << QByteArray("\"x\"") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}") << false;
        QTest::newRow("trailing text") << QByteArray("{\"a\":1}x") << false;
        QTest::newRow("two objects") << QByteArray("{\"a\":1}{\"b\":2}") << false;
        QTest::newRow("leading zero") << QByteArray("{\"a\":01}") << false;
        QTest::newRow("bare fraction point") << QByteArray("{\"a\":1.}") << false;
        QTest::newRow("bare minus") << QByteArray("{\"a\":-}") << false;
        QTest::newRow("single quotes") << QByteArray("{'a':1}") << false;
        QTest::newRow("raw control character") << QByteArray("{\"a\":\"\x01\"}") << false;
        QTest::newRow("invalid byte") << QByteArray("{\"a\":\"\xFF\"}") << false;
        // C0 AF is a two-byte spelling of the slash, a character that UTF-8 allows only as the
        // single byte 2F.
        QTest::newRow("overlong slash") << QByteArray("{\"a\":\"\xC0\xAF\"}") << false;
        // ED A0 80 follows the three-byte pattern but would encode U+D800, a surrogate, which
        // UTF-8 forbids.
        QTest::newRow("encoded surrogate") << QByteArray("{\"a\":\"\xED\xA0\x80\"}") << false;
        QTest::newRow("cut multi-byte character") << QByteArray("{\"a\":\"\xE5\x8F\"}") << false;
        QTest::newRow("lone high surrogate") << QByteArray("{\"a\":\"\\ud800\"}") << false;
        QTest::newRow("lone low surrogate") << QByteArray("{\"a\":\"\\udc00x\"}") << false;
        QTest::newRow("unknown escape") << QByteArray("{\"a\":\"\\x\"}") << false;
        QTest::newRow("torn line") << QByteArray("{\"time\":\"2026-01-0") << false;
        QTest::newRow("misspelt literal") << QByteArray("{\"a\":nul}") << false;
        // The object itself is the first level, so 199 brackets inside it give 200 and 299 give
        // 300. The accepted depth ends somewhere between these two rows.
        QTest::newRow("200 deep") << QByteArray("{\"a\":" + QByteArray(199, '[') + QByteArray(199, ']') + "}")
                                  << true;
        QTest::newRow("300 deep") << QByteArray("{\"a\":" + QByteArray(299, '[') + QByteArray(299, ']') + "}")
                                  << false;
    }
    void checksLinesStrictly() {
        QFETCH(QByteArray, line);
        QFETCH(bool, isObject);
        QCOMPARE(JsonLine::scanObject(line, [](const JsonLine::Value&, const JsonLine::Value&) {}), isObject);
        // The comparison runs one way: lines marked false are not held against QJsonDocument, so
        // scanObject is free to be the stricter of the two.
        if (isObject) // agrees with a full parser on what is an object
            QVERIFY(QJsonDocument::fromJson(line).isObject());
    }

    void reportsTopLevelMembersOnly() {
        // The second name spells the t of time as an escape, and its value mixes short escapes
        // with a surrogate pair. The objects under o and n hold a time of their own, which must
        // not be reported.
        const QByteArray line = "{\"o\":{\"time\":\"nested\"},\"\\u0074ime\":\"a\\\"b\\\\c\\/"
                                "d\\n\\u00e9\\ud83d\\ude00\",\"n\":[{\"time\":1}],\"k\":\"plain\"}";
        QStringList names;
        QString time;
        const bool ok =
            JsonLine::scanObject(line, [&](const JsonLine::Value& name, const JsonLine::Value& value) {
                names.append(JsonLine::decodeString(name));
                if (JsonLine::spells(name, QLatin1StringView("time")))
                    time = JsonLine::decodeString(value);
            });
        QVERIFY(ok);
        QCOMPARE(names, (QStringList{u"o"_qs, u"time"_qs, u"n"_qs, u"k"_qs}));
        QCOMPARE(time, u"a\"b\\c/d\n\u00e9\U0001F600"_qs);
    }

    void readsWholeNumbersInRange_data() {
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QByteArray("429") << true << qint64(429);
        QTest::newRow("fraction dropped") << QByteArray("429.9") << true << qint64(429);
        QTest::newRow("negative toward zero") << QByteArray("-2.5") << true << qint64(-2);
        QTest::newRow("exponent") << QByteArray("4.29e2") << true << qint64(429);
        // Converted to double, this value and the one just past it both round to 2^63. The two
        // rows can give different results only if whole digits are read exactly.
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true
                                  << std::numeric_limits<qint64>::min();
        QTest::newRow("just past largest") << QByteArray("9223372036854775808") << false << qint64(0);
        // 1e300 still fits a double but not 64 bits, while 1e400 overflows the double as well.
        // Both must end as no value.
        QTest::newRow("huge") << QByteArray("1e300") << false << qint64(0);
        QTest::newRow("beyond double") << QByteArray("1e400") << false << qint64(0);
        QTest::newRow("digits in a string") << QByteArray("\"429\"") << false << qint64(0);
        QTest::newRow("boolean") << QByteArray("true") << false << qint64(0);
    }
    void readsWholeNumbersInRange() {
        QFETCH(QByteArray, literal);
        QFETCH(bool, present);
        QFETCH(qint64, expected);
        JsonLine::Value number; // views into `line`
        // The line is a named variable because number still points into its bytes when wholeNumber
        // reads it below.
        const QByteArray line = "{\"n\":" + literal + "}";
        QVERIFY(JsonLine::scanObject(
            line, [&](const JsonLine::Value&, const JsonLine::Value& value) { number = value; }));
        // Rows with present set to false expect nullopt, so their 0 is never compared.
        QCOMPARE(JsonLine::wholeNumber(number),
                 present ? std::optional<std::int64_t>(expected) : std::nullopt);
    }
};

SOMVALE_TEST(TestJsonLine)
#include "test_json_line.moc"
