/*
 * Pins down how gateway quota data is read from reply bodies, judged as low and kept in
 * preferences. The three parts are tested apart: JSON text goes through GatewayQuotaParsing::read,
 * plain counts go to GatewayQuotaPolicy::isLow, and GatewayQuotaStore saves to and loads from a
 * MemoryPreferences local to the test. No state passes from one test to another. The parser and
 * the store follow different rules for the same kind of value: text such as "12.0" is no count in
 * a reply body, while a stored "2.5" loads as 2.
 */
#include "cloud/gateway_quota_parsing.h"
#include "cloud/gateway_quota_policy.h"
#include "cloud/gateway_quota_store.h"
#include "platform/files/preferences.h"
#include "support/test_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace somvale;

// QtTest keeps column values by meta type, so both optional types are declared, at global scope,
// before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<somvale::GatewayQuota>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Text that does not parse gives a null document and so an empty object. A slip in a row's JSON
// therefore looks like a body with nothing in it, which matters for the rows that expect no
// values.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Returns the optional rather than the bare struct because a data row checks that a streamed value
// has exactly the column's type.
std::optional<GatewayQuota> quota(std::int64_t used, std::int64_t limit, std::int64_t remaining,
                                  const QString& day) {
    return GatewayQuota{used, limit, remaining, day};
}

} // namespace

// Q_OBJECT stands in a .cpp file here, so the class needs the moc include at the end of the file
// to link.
class TestGatewayQuota : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The three expected values are independent: a body may give a day without a quota, or a quota
    // without a day. In the quota column an absent optional means no usable counts, while a quota
    // with QString() has counts but no usable day.
    void read_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<GatewayQuota>>("quota");
        QTest::addColumn<std::optional<QString>>("sleepDay");
        QTest::addColumn<std::optional<QString>>("errorCode");
        const std::optional<QString> none;
        const std::optional<QString> day = u"2026-12-15"_qs;

        QTest::newRow("quota object with short keys")
            << QByteArray(
                   "{\"quota\":{\"used\":3,\"limit\":50,\"remaining\":47},\"sleep_day\":\"2026-12-15\"}")
            << quota(3, 50, 47, *day) << day << none;
        // The counts use the long keys here, and the blanks around the code are trimmed off.
        QTest::newRow("everything inside the error object")
            << QByteArray("{\"error\":{\"code\":\" quota_exhausted \",\"sleep_day\":\"2026-12-15\",\"quota\":"
                          "{\"classify_used\":50,\"classify_limit\":50,\"classify_remaining\":0}}}")
            << quota(50, 50, 0, *day) << day << std::optional<QString>(u"quota_exhausted"_qs);
        QTest::newRow("top-level day wins over the error's")
            << QByteArray("{\"sleep_day\":\"2026-12-14\",\"error\":{\"sleep_day\":\"2026-12-13\"}}")
            << std::optional<GatewayQuota>() << std::optional<QString>(u"2026-12-14"_qs) << none;
        // Two days come out of one body: 2026-12-12 goes into the quota, while sleepDay stays
        // 2026-12-14. Neither overwrites the other.
        QTest::newRow("the quota's own day is for the quota only")
            << QByteArray(
                   "{\"sleep_day\":\"2026-12-14\",\"quota\":{\"used\":1,\"limit\":2,\"remaining\":1,\"sleep_"
                   "day\":\"2026-12-12\"}}")
            << quota(1, 2, 1, u"2026-12-12"_qs) << std::optional<QString>(u"2026-12-14"_qs) << none;
        // Without a limit the quota object is dropped whole, its own day included. The counts 4, 9
        // and 5 come from the top level, and so does the day 2026-12-14.
        QTest::newRow("incomplete quota object falls back to top-level counts")
            << QByteArray("{\"sleep_day\":\"2026-12-14\",\"quota\":{\"used\":1,\"remaining\":1,\"sleep_day\":"
                          "\"2026-12-12\"},"
                          "\"classify_used\":4,\"classify_limit\":9,\"classify_remaining\":5}")
            << quota(4, 9, 5, u"2026-12-14"_qs) << std::optional<QString>(u"2026-12-14"_qs) << none;
        QTest::newRow("short keys at the top level are never read")
            << QByteArray("{\"used\":1,\"limit\":2,\"remaining\":1}") << std::optional<GatewayQuota>() << none
            << none;
        // The choice is made key by key. The long used is a boolean, so the short 2 counts; the
        // long limit 9 beats the short 1; remaining exists in its short form alone, and its text
        // "7" reads as 7.
        QTest::newRow("long key wins, unreadable long key falls back to short")
            << QByteArray("{\"quota\":{\"classify_used\":true,\"used\":2,\"classify_limit\":9,\"limit\":1,"
                          "\"remaining\":\"7\"}}")
            << quota(2, 9, 7, QString()) << none << none;
        QTest::newRow("boolean count gives no quota")
            << QByteArray("{\"quota\":{\"used\":false,\"limit\":2,\"remaining\":1}}")
            << std::optional<GatewayQuota>() << none << none;
        // Fractions are cut towards zero, not rounded: 12.7 gives 12 and -3.9 gives -3.
        QTest::newRow("counts as text and fractions")
            << QByteArray("{\"classify_used\":\"12\",\"classify_limit\":12.7,\"classify_remaining\":-3.9}")
            << quota(12, 12, -3, QString()) << none << none;
        // One unreadable count is enough to lose the whole quota, although limit and remaining are
        // good here.
        QTest::newRow("count text with a blank is absent")
            << QByteArray("{\"classify_used\":\" 12\",\"classify_limit\":1,\"classify_remaining\":1}")
            << std::optional<GatewayQuota>() << none << none;
        QTest::newRow("count text with a decimal point is absent")
            << QByteArray("{\"classify_used\":\"12.0\",\"classify_limit\":1,\"classify_remaining\":1}")
            << std::optional<GatewayQuota>() << none << none;
        QTest::newRow("empty count text is absent")
            << QByteArray("{\"classify_used\":\"\",\"classify_limit\":1,\"classify_remaining\":1}")
            << std::optional<GatewayQuota>() << none << none;
        QTest::newRow("count text beyond 64 bits is absent")
            << QByteArray("{\"classify_used\":\"9223372036854775808\",\"classify_limit\":1,\"classify_"
                          "remaining\":1}")
            << std::optional<GatewayQuota>() << none << none;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold. The row fails if the number
        // passes through a double on its way, since it would come out as 9007199254740992. A
        // leading plus sign is accepted in text.
        QTest::newRow("64-bit extremes as text")
            << QByteArray(
                   "{\"classify_used\":\"-9223372036854775808\",\"classify_limit\":\"+9223372036854775807\","
                   "\"classify_remaining\":9007199254740993}")
            << quota(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                     9007199254740993LL, QString())
            << none << none;
        // A JSON number out of range is clamped to the nearest 64-bit limit, unlike digits in
        // text, which are then taken as absent.
        QTest::newRow("number beyond 64 bits saturates")
            << QByteArray("{\"classify_used\":1e30,\"classify_limit\":-1e30,\"classify_remaining\":0}")
            << quota(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 0,
                     QString())
            << none << none;
        QTest::newRow("numeric code and top-level code are ignored")
            << QByteArray("{\"code\":\"top\",\"error\":{\"code\":42}}") << std::optional<GatewayQuota>()
            << none << none;
        QTest::newRow("error as a string is no error object")
            << QByteArray("{\"error\":\"boom\",\"sleep_day\":\"  \"}") << std::optional<GatewayQuota>()
            << none << none;
        QTest::newRow("blank day gives the quota an empty day")
            << QByteArray("{\"sleep_day\":\" \\n \",\"quota\":{\"used\":1,\"limit\":2,\"remaining\":1}}")
            << quota(1, 2, 1, QString()) << none << none;
        // The search goes on into the error object when the top-level quota has the wrong type,
        // not just when it is missing.
        QTest::newRow("top-level quota not an object does not hide the error's")
            << QByteArray("{\"quota\":5,\"error\":{\"quota\":{\"used\":1,\"limit\":2,\"remaining\":1}}}")
            << quota(1, 2, 1, QString()) << none << none;
        // A sleep day is a date: only the form of a day key is kept.
        QTest::newRow("day with blanks around it") << QByteArray("{\"sleep_day\":\" 2026-12-15\\n\"}")
                                                   << std::optional<GatewayQuota>() << day << none;
        // The same bad day is put at the top level and inside the quota, so both places must
        // refuse it. The counts 1, 2, 1 survive with an empty day. A correct date followed by a
        // time is refused as well, not shortened to the date.
        for (const char* bad : {"2026-12-5", "2026/12/15", "2026-12-15T00:00", "20261215", "２０２６-12-15",
                                "2026-1a-15", "yesterday", "\\u202e2026-12-15"}) {
            QTest::newRow(QByteArray(QByteArray("day refused: ") + bad).constData())
                << (QByteArray("{\"sleep_day\":\"") + bad +
                    "\",\"quota\":{\"used\":1,\"limit\":2,\"remaining\":1,\"sleep_day\":\"" + bad + "\"}}")
                << quota(1, 2, 1, QString()) << none << none;
        }
        // An overlong code is still of use when shortened, so its first maxCodeCharacters
        // characters stay; an overlong day has the wrong form and is dropped.
        QTest::newRow("huge day refused, huge code cut")
            << (QByteArray("{\"error\":{\"code\":\"") + QByteArray(400 * 1024, 'c') + "\",\"sleep_day\":\"" +
                QByteArray(400 * 1024, '9') + "\"}}")
            << std::optional<GatewayQuota>() << none
            << std::optional<QString>(QString(u'c').repeated(GatewayQuotaParsing::maxCodeCharacters));
        // Outside text never brings control or bidirectional characters along.
        QTest::newRow("code cleaned")
            << QByteArray("{\"error\":{\"code\":\" \\u001b]0;owned\\u0007quota\\u202e_\\u2066x\\u0085y \"}}")
            << std::optional<GatewayQuota>() << none << std::optional<QString>(u"]0;ownedquota_x y"_qs);
        // Once the controls are removed nothing is left, and the result is an absent code rather
        // than an empty one.
        QTest::newRow("code of controls only is none")
            << QByteArray("{\"error\":{\"code\":\"\\u001b\\u202a\\u0000\"}}") << std::optional<GatewayQuota>()
            << none << none;
        QTest::newRow("nothing recognisable")
            << QByteArray("{\"vote\":\"MASK_ON\"}") << std::optional<GatewayQuota>() << none << none;
    }
    // The fetched quota hides the helper function of the same name inside this method.
    void read() {
        QFETCH(QByteArray, body);
        QFETCH(std::optional<GatewayQuota>, quota);
        QFETCH(std::optional<QString>, sleepDay);
        QFETCH(std::optional<QString>, errorCode);
        const GatewayBodyMeta meta = GatewayQuotaParsing::read(object(body.constData()));
        QCOMPARE(meta.quota, quota);
        QCOMPARE(meta.sleepDay, sleepDay);
        QCOMPARE(meta.errorCode, errorCode);
    }

    // The rows fit the rule that something is left and remaining * 20 is at most limit: 5 * 20 =
    // 100 is low for a limit of 100, 6 * 20 = 120 is not. With a limit of 10, one left gives 20
    // and is not low. Nothing left is not low either, as that is used up rather than nearly so.
    void isLow_data() {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<bool>("low");
        QTest::newRow("5 of 100") << qint64(100) << qint64(5) << true;
        QTest::newRow("6 of 100") << qint64(100) << qint64(6) << false;
        QTest::newRow("none left") << qint64(100) << qint64(0) << false;
        QTest::newRow("limit below 20") << qint64(10) << qint64(1) << false;
        QTest::newRow("1 of 20") << qint64(20) << qint64(1) << true;
        QTest::newRow("no limit") << qint64(0) << qint64(1) << false;
        // A tenth of the largest value times 20 is about twice what 64 bits hold. A product that
        // wrapped round would come out as -16 and pass for low.
        QTest::newRow("remaining too large to multiply")
            << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::max() / 10 << false;
        QTest::newRow("largest limit, 1 left") << std::numeric_limits<qint64>::max() << qint64(1) << true;
    }
    void isLow() {
        QFETCH(qint64, limit);
        QFETCH(qint64, remaining);
        QFETCH(bool, low);
        // The used count is 0 in every row, even where it does not match the other two, so the
        // verdict has to come from limit and remaining.
        QCOMPARE(GatewayQuotaPolicy::isLow(GatewayQuota{0, limit, remaining, QString()}), low);
    }

    // Loading is not free of side effects: it removes the obsolete key, and saving does so too.
    // The checks are ordered to show each removal by itself.
    void storeRoundTrip() {
        MemoryPreferences preferences;
        preferences.setString(u"gateway_classify_blocked_day"_qs, u"2026-01-01"_qs);
        QCOMPARE(GatewayQuotaStore::load(preferences), std::nullopt);
        // The obsolete key goes even when nothing is loaded.
        QVERIFY(!preferences.contains(u"gateway_classify_blocked_day"_qs));

        const GatewayQuota first{50, 50, 0, u"2026-12-14"_qs};
        GatewayQuotaStore::save(preferences, first);
        QCOMPARE(GatewayQuotaStore::load(preferences), std::optional<GatewayQuota>(first));
        // A remaining count of 0 must be stored as a value, because a missing count makes the
        // whole quota unloadable.
        QCOMPARE(preferences.intValue(u"gateway_classify_remaining"_qs), std::optional<std::int64_t>(0));

        // The obsolete key is now a boolean instead of text, so its removal may not depend on the
        // stored type. It is checked before the next load, which would remove the key itself.
        preferences.setBool(u"gateway_classify_blocked_day"_qs, true);
        const GatewayQuota second{3, 60, 57, QString()};
        GatewayQuotaStore::save(preferences, second);
        QVERIFY(!preferences.contains(u"gateway_classify_blocked_day"_qs));
        // The empty day is written out as an empty string. If it were skipped, the first quota's
        // 2026-12-14 would remain and be loaded with the second quota's counts.
        QCOMPARE(preferences.stringValue(u"gateway_classify_sleep_day"_qs),
                 std::optional<QString>(QString()));
        QCOMPARE(GatewayQuotaStore::load(preferences), std::optional<GatewayQuota>(second));
    }

    void storeReadsWhatOthersStored_data() {
        QTest::addColumn<QList<QVariant>>("stored"); // used, limit, remaining, day; invalid = not stored
        QTest::addColumn<std::optional<GatewayQuota>>("loaded");
        QTest::newRow("no sleep day")
            << QList<QVariant>{qint64(1), qint64(2), qint64(1), QVariant()} << quota(1, 2, 1, QString());
        QTest::newRow("only two counts")
            << QList<QVariant>{qint64(1), QVariant(), qint64(1), u"D"_qs} << std::optional<GatewayQuota>();
        // 9.8 is cut to 9, true counts as 1 and the text "7" as 7. The day "D" comes back as it
        // is: loading does not check the form of a date, as reading a body does.
        QTest::newRow("doubles, booleans and texts")
            << QList<QVariant>{9.8, true, u"7"_qs, u"D"_qs} << quota(9, 1, 7, u"D"_qs);
        // Unreadable text still counts as a stored value, so it gives 0 and the quota loads; a
        // missing count, as in the row above, gives no quota at all.
        QTest::newRow("unreadable text counts 0, numeric day as text")
            << QList<QVariant>{u"many"_qs, u"2.5"_qs, false, qint64(20261215)}
            << quota(0, 2, 0, u"20261215"_qs);
        QTest::newRow("boolean day is empty")
            << QList<QVariant>{qint64(1), qint64(1), qint64(1), true} << quota(1, 1, 1, QString());
    }
    // Each value is stored with the setter for its own type, so the load meets that type and not a
    // converted one. The order of keys must match the order of values in the rows, and each row
    // needs four entries.
    void storeReadsWhatOthersStored() {
        QFETCH(QList<QVariant>, stored);
        QFETCH(std::optional<GatewayQuota>, loaded);
        MemoryPreferences preferences;
        const QStringList keys{u"gateway_classify_used"_qs, u"gateway_classify_limit"_qs,
                               u"gateway_classify_remaining"_qs, u"gateway_classify_sleep_day"_qs};
        for (int i = 0; i < 4; ++i) {
            const QVariant& v = stored.at(i);
            // An invalid QVariant matches no branch and its key stays absent, as intended. A plain
            // int would also fall through unstored, which is why the rows wrap whole numbers in
            // qint64.
            if (v.typeId() == QMetaType::LongLong)
                preferences.setInt(keys[i], v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                preferences.setDouble(keys[i], v.toDouble());
            else if (v.typeId() == QMetaType::Bool)
                preferences.setBool(keys[i], v.toBool());
            else if (v.typeId() == QMetaType::QString)
                preferences.setString(keys[i], v.toString());
        }
        QCOMPARE(GatewayQuotaStore::load(preferences), loaded);
    }
};

SOMVALE_TEST(TestGatewayQuota)
#include "test_gateway_quota.moc"
