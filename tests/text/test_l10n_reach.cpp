/*
 * Checks the texts that explain why part of the cloud is out of use or why photos are not being
 * judged. Some are compared word for word; others are checked by script, so the Chinese wording
 * can change as long as it stays Chinese and the English holds no Han characters. Failures carry a
 * marked server text, and the checks make sure that it does not leak into the reasons. Two further
 * sentences are tested with such a reason placed inside them.
 */
#include "cloud/app_secrets.h"
#include "cloud/minimax_error.h"
#include "cloud/relay_error.h"
#include "devices/capture_error.h"
#include "text/l10n.h"

#include <QTest>

#include "support/test_registry.h"

#include <algorithm>

using namespace somvale;
using namespace Qt::StringLiterals;

// Lets an exception pointer be stored in a test column and fetched again. The macro specialises a
// Qt template, so it has to stand outside every namespace and before the first use.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// Stops at the first Han character; an empty text gives false. It looks at single UTF-16 units, so
// full-width punctuation does not count, nor does a character that needs a surrogate pair.
bool hasHan(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

} // namespace

// The reasons a part of the cloud is not used, and the warning of a night that can notice nothing.
class TestL10nReach : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every reason a secrets file is ignored has its own words in each language, after the file's path.
    void secretsReasons_data()
    {
        // The reason travels as an int, which Qt can store without registering the enum; the test
        // casts it back.
        QTest::addColumn<int>("reason");
        QTest::newRow("others can read it") << int(IgnoredFileReason::othersCanRead);
        QTest::newRow("not a regular file") << int(IgnoredFileReason::notRegular);
        QTest::newRow("too large") << int(IgnoredFileReason::tooLarge);
        QTest::newRow("not JSON") << int(IgnoredFileReason::notJsonObject);
        QTest::newRow("unreadable") << int(IgnoredFileReason::unreadable);
    }
    void secretsReasons()
    {
        QFETCH(int, reason);
        // The path holds no Han characters, so any that are found must come from the catalogue's
        // own words.
        const IgnoredFile file{u"/home/a/.config/Somvale/secrets.json"_s, IgnoredFileReason(reason)};
        const QString english = L10n(AppLanguage::en).reasonSecretsIgnored(file);
        const QString chinese = L10n(AppLanguage::zh).reasonSecretsIgnored(file);
        QVERIFY(english.startsWith(file.path + u" is ignored: "_s));
        QVERIFY(chinese.startsWith(file.path + u" 没有用上："_s));
        QVERIFY2(!hasHan(english), qPrintable(english));
        // The path is cut off first, so that only the catalogue's part is searched.
        QVERIFY(hasHan(chinese.mid(file.path.size())));
        // The English lead-in after the path has 13 characters. More than 16 means that at least
        // four are left for the reason, so an empty one fails.
        QVERIFY(english.size() > file.path.size() + 16);
    }

    // The reasons joined in a fixed order, addresses quoted as given; none when nothing is wrong.
    void cloudProblemJoinsTheReasons()
    {
        const L10n en(AppLanguage::en);
        AppSecrets::CloudFindings findings;
        // No finding gives an absent value rather than an empty string, so a caller can tell that
        // there is nothing to report.
        QCOMPARE(en.cloudProblem(findings), std::nullopt);
        // The missing key is set before the relay address but comes second in the text: the order
        // is fixed by the catalogue.
        findings.noKey = true;
        findings.unusableRelay = u"http://relay.test"_s;
        findings.relayPlainHttp = true;
        QCOMPARE(en.cloudProblem(findings),
                 std::optional<QString>(u"the relay address \"http://relay.test\" is not used: plain http only to "
                                        u"this machine; no language-model key"_s));
        // With this flag off, the same address field is reported as not being a usable address,
        // instead of as plain http.
        findings.relayPlainHttp = false;
        findings.unusableRelay = u"relay test"_s;
        QCOMPARE(L10n(AppLanguage::zh).cloudProblem(findings),
                 std::optional<QString>(u"中转地址“relay test”用不了：不是可用的地址；没有大模型 Key"_s));
        // The reason goes in brackets as given, in the form that cloudProblem returns it.
        QCOMPARE(en.nothingDetects(u"no language-model key"_s),
                 u"Nothing can notice a mask-off tonight: no still can be judged (no language-model key) and no "
                 u"microphone listens for snoring. The guard still runs and logs."_s);
    }

    // Why stills stop being judged, in words of each language: the kind of failure and its status,
    // never the server's or the system's own text.
    void unjudgedReasonsAreWords_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("english");
        // The word "upstream" serves as a marker: the test searches the Chinese reason for it to
        // see whether the carried text got through.
        const QString body = u"{\"error\":\"upstream timeout\"}"_s;
        RelayHTTPError http;
        http.status = 502;
        http.snippet = body;
        QTest::newRow("relay HTTP") << std::make_exception_ptr(RelayError::http(http))
                                    << u"the relay answers HTTP 502"_s;
        QTest::newRow("relay unreachable") << std::make_exception_ptr(RelayError::transport(body))
                                           << u"the relay cannot be reached"_s;
        QTest::newRow("relay answer unreadable") << std::make_exception_ptr(RelayError::badJSON())
                                                 << u"the relay's answers cannot be read"_s;
        QTest::newRow("model HTTP") << std::make_exception_ptr(MiniMaxError::http(500, body))
                                    << u"the language model answers HTTP 500"_s;
        // The text of the refusal is dropped here, whereas an HTTP failure keeps its status
        // number.
        QTest::newRow("model refuses") << std::make_exception_ptr(MiniMaxError::api(body))
                                       << u"the language model refuses the request"_s;
        QTest::newRow("model unreachable") << std::make_exception_ptr(MiniMaxError::transport(body))
                                           << u"the language model cannot be reached"_s;
        QTest::newRow("camera") << std::make_exception_ptr(CaptureError::failed(body))
                                << u"the camera gives no photos"_s;
        // A failure of no known kind gets a general sentence, and its what() text, which holds the
        // marker too, is left out.
        QTest::newRow("anything else") << std::make_exception_ptr(std::runtime_error("upstream timeout"))
                                       << u"the rounds fail"_s;
        // A null pointer is a case with its own meaning here: no single error to name, because the
        // cloud has been set aside.
        QTest::newRow("the cloud set aside") << std::exception_ptr()
                                             << u"the cloud failed again and again and is set aside for a while"_s;
    }
    void unjudgedReasonsAreWords()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, english);
        // Chinese is tested only for being Chinese and free of the marker, while English must
        // match exactly.
        const QString chinese = L10n(AppLanguage::zh).unjudgedReason(error);
        QCOMPARE(L10n(AppLanguage::en).unjudgedReason(error), english);
        QVERIFY(hasHan(chinese));
        QVERIFY(!chinese.contains(u"upstream"_s));
        // The reason is placed in the middle of the sentence, so it must begin in lower case and
        // carry no full stop of its own.
        QCOMPARE(L10n(AppLanguage::en).stillsUnjudged(english),
                 u"No still is being judged now: "_s + english +
                     u". The guard keeps trying and says so when stills are judged again."_s);
    }
};

SOMVALE_TEST(TestL10nReach)
#include "test_l10n_reach.moc"
