/*
 * Runs the MiniMax client against a fake HTTP transport, so request building, answer parsing,
 * error mapping and redaction are checked without a network. A test queues the HTTP results it
 * wants, runs a classification to its end through the shared helper, then looks at the outcome and
 * at the requests the transport recorded. The answer has to be queued before the call. Prompt and
 * redaction tests call the client's static functions directly and leave the transport untouched.
 * The larger tests are table-driven: a _data slot fills the rows and the slot of the same name
 * runs once for each row.
 */
#include "cloud/minimax_client.h"
#include "core/text.h"
#include "core/text_window.h"
#include "support/fake_http_transport.h"
#include "support/test_jpeg.h"
#include "support/test_registry.h"
#include "task_outcome.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace somvale;
using somvale::test::FakeHttpTransport;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// failures_data keeps the queued results of a row in a test column, and QTest moves column values
// through Qt's meta-type system. The macro has to stand outside any namespace, hence the full type
// name.
Q_DECLARE_METATYPE(QList<somvale::HttpResult>)

namespace {

// A real, decodable picture, so that the client's re-encode step succeeds. Tests that only care
// about the answer use 64 x 48, which is quick to encode.
QByteArray jpegOf(int width, int height) {
    return test::solidJpeg(width, height, QColor(120, 60, 30));
}

// Wraps content in a minimal successful answer. The content is pasted in as raw JSON, so a caller
// passes a string with its own quotes or a whole array. The result ends in the brace of the outer
// object: chopped(1) takes that brace off so a row can append members such as usage or base_resp,
// and the row must then close the object again.
QByteArray reply(const QByteArray& content) {
    return "{\"choices\":[{\"message\":{\"role\":\"assistant\",\"content\":" + content + "}}]}";
}

// 20 characters, well over the 7 up to which redaction leaves a key visible, so it must show as
// [key] wherever an answer repeats it.
const QString longKey = QStringLiteral("sk-secret-0123456789");

} // namespace

// QTest calls init and cleanup around every data row as well as every plain test, so queued
// answers and recorded requests never carry over. That is why tests can take requests().front() as
// their own request and compare the exact request count.
class TestMiniMaxClient : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpTransport> m_transport;

    // The outcome carries either a value or an error, so success tests check value and failure
    // tests ask for errorAs. The transport is passed by reference and must exist already, which
    // init sees to.
    test::TaskOutcome<CloudClassification> classify(const QByteArray& jpeg, const QString& key = longKey) {
        return test::runTask(MiniMaxClient::classify(
            jpeg, key, QUrl(u"https://llm.test/v1/chat/completions"_qs), *m_transport));
    }

private Q_SLOTS:
    void init() { m_transport = std::make_unique<FakeHttpTransport>(); }
    void cleanup() { m_transport.reset(); }

    // Pins the prompt by size and shape instead of repeating it: 1105 bytes of UTF-8, and 8 line
    // feeds with none at the end, so 9 lines. Any edit to the prompt, even of one blank, normally
    // changes the byte count and needs these numbers updated on purpose.
    void promptIsExact() {
        const QString& prompt = MiniMaxClient::prompt();
        QCOMPARE(prompt.toUtf8().size(), 1105);
        QCOMPARE(prompt.count(u'\n'), 8);
        QVERIFY(!prompt.endsWith(u'\n'));
        QVERIFY(prompt.startsWith(u"You classify one night-camera still for a CPAP/BiPAP mask alarm.\n"_qs));
    }

    void requestOnTheWire() {
        m_transport->enqueue(200, reply("\"MASK_ON\""));
        // The key comes with blanks before it and a line feed after it, as a pasted key may. The
        // Authorization header expected below holds the bare key, so the client has to trim it; a
        // line feed left in would break the header.
        const auto outcome = classify(jpegOf(1920, 1080), u"  "_qs + longKey + u"\n"_qs);
        QVERIFY(outcome.value);
        QCOMPARE(m_transport->requests().size(), std::size_t(1));
        const HttpRequest& request = m_transport->requests().front();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.url, QUrl(u"https://llm.test/v1/chat/completions"_qs));
        QCOMPARE(request.timeout, std::chrono::milliseconds(12000));
        // Compared as a list of pairs, so the order of the headers counts as well as their names
        // and values.
        const Headers expected{{"Content-Type", "application/json; charset=utf-8"},
                               {"Authorization", "Bearer " + longKey.toUtf8()},
                               {"Accept", "application/json"}};
        QCOMPARE(request.headers, expected);

        // The body is compact JSON on one line. An indented document would contain line feeds.
        QVERIFY(!request.body.contains('\n'));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.value(u"model").toString(), u"MiniMax-M3"_qs);
        QCOMPARE(body.value(u"thinking").toObject().value(u"type").toString(), u"disabled"_qs);
        QCOMPARE(body.value(u"max_completion_tokens").toVariant().typeId(), QMetaType::LongLong);
        QCOMPARE(body.value(u"max_completion_tokens").toInteger(), 64);
        QCOMPARE(body.value(u"temperature").toDouble(), 0.1);
        const QJsonArray messages = body.value(u"messages").toArray();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].toObject().value(u"role").toString(), u"user"_qs);
        const QJsonArray content = messages[0].toObject().value(u"content").toArray();
        QCOMPARE(content.size(), 2);
        QCOMPARE(content[0].toObject().value(u"type").toString(), u"text"_qs);
        QCOMPARE(content[0].toObject().value(u"text").toString(), MiniMaxClient::prompt());
        const QJsonObject image = content[1].toObject();
        QCOMPARE(image.value(u"type").toString(), u"image_url"_qs);
        QCOMPARE(image.value(u"image_url").toObject().value(u"detail").toString(), u"low"_qs);
        const QString url = image.value(u"image_url").toObject().value(u"url").toString();
        QVERIFY(url.startsWith(u"data:image/jpeg;base64,"_qs));
        // 23 is the length of "data:image/jpeg;base64,", so mid(23) leaves just the Base64 text.
        // The 1920 x 1080 still is scaled by 640 / 1920, a third, which gives 640 x 360.
        const QImage sent = QImage::fromData(QByteArray::fromBase64(url.mid(23).toLatin1()), "JPEG");
        QCOMPARE(sent.size(), QSize(640, 360)); // re-encoded before sending
    }

    // The caller's cancel token goes with the exchange, so the caller's end cuts it.
    void requestCarriesTheCallersToken() {
        m_transport->enqueue(200, reply("\"MASK_ON\""));
        const CancelToken cancel;
        const auto outcome = test::runTask(MiniMaxClient::classify(
            jpegOf(64, 48), longKey, QUrl(u"https://llm.test/v1/chat/completions"_qs), *m_transport, cancel));
        QVERIFY(outcome.value);
        QCOMPARE(m_transport->requests().size(), std::size_t(1));
        // Cancelled only once the exchange is over, and the recorded request still reports it. The
        // request's token therefore shares its state with the caller's and is no snapshot taken at
        // the start.
        cancel.cancel();
        QVERIFY(m_transport->requests().front().cancel.isCancelled());
    }

    // A still that cannot be re-encoded is no error: the client falls back to the caller's bytes,
    // still labelled image/jpeg, and the answer is read as usual. Only an empty still is refused,
    // as the failures table shows.
    void undecodableBytesAreSentAsTheyCame() {
        m_transport->enqueue(200, reply("\"NO_PERSON\""));
        const auto outcome = classify("raw bytes");
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->vote, FrameVote::noPerson);
        const QJsonObject body = QJsonDocument::fromJson(m_transport->requests().front().body).object();
        const QString url = body.value(u"messages")
                                .toArray()[0]
                                .toObject()
                                .value(u"content")
                                .toArray()[1]
                                .toObject()
                                .value(u"image_url")
                                .toObject()
                                .value(u"url")
                                .toString();
        QCOMPARE(url,
                 u"data:image/jpeg;base64,"_qs + QString::fromLatin1(QByteArray("raw bytes").toBase64()));
    }

    // Each body is a 200 answer that must yield a vote. A token count of -1 means that the answer
    // gave no usage. Row values have to match the column types exactly, hence the int and qint64
    // casts.
    void answers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("vote");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<qint64>("promptTokens");
        QTest::addColumn<qint64>("completionTokens");
        QTest::newRow("plain text with usage")
            << QByteArray(reply("\"  MASK_OFF\\n\"").chopped(1) +
                          ",\"usage\":{\"prompt_tokens\":900,\"completion_tokens\":2}}")
            << int(FrameVote::maskOff) << u"MASK_OFF"_qs << qint64(900) << qint64(2);
        // Texts of the parts are joined with one blank, so "the mask is" and "MASK_ON" become "the
        // mask is MASK_ON". The image part has no text and adds nothing, not even a second blank.
        // The vote is found inside the sentence; it need not be the whole answer.
        QTest::newRow("parts joined by a blank, parts without text skipped")
            << reply("[{\"type\":\"text\",\"text\":\"the mask "
                     "is\"},{\"type\":\"image\"},{\"text\":\"MASK_ON\"}]")
            << int(FrameVote::maskOn) << u"the mask is MASK_ON"_qs << qint64(-1) << qint64(-1);
        // The other pair of usage names is accepted too, and numbers are read leniently: 12.9 is
        // cut to 12 and true counts as 1.
        QTest::newRow("input and output tokens")
            << QByteArray(reply("\"UNCERTAIN\"").chopped(1) +
                          ",\"usage\":{\"input_tokens\":12.9,\"output_tokens\":true}}")
            << int(FrameVote::uncertain) << u"UNCERTAIN"_qs << qint64(12) << qint64(1);
        QTest::newRow("status code 0 is no error")
            << QByteArray(reply("\"MASK_ON\"").chopped(1) +
                          ",\"base_resp\":{\"status_code\":0,\"status_msg\":\"\"}}")
            << int(FrameVote::maskOn) << u"MASK_ON"_qs << qint64(-1) << qint64(-1);
        // Only a number or a boolean can signal an API error here. The text "1004" reads as 0, so
        // the answer is still used.
        QTest::newRow("status code as text reads as 0")
            << QByteArray(reply("\"MASK_ON\"").chopped(1) + ",\"base_resp\":{\"status_code\":\"1004\"}}")
            << int(FrameVote::maskOn) << u"MASK_ON"_qs << qint64(-1) << qint64(-1);
        // The JSON escapes turn into real characters only when the body is parsed, so the cleaning
        // has to work on the parsed text. Escape, bell and the bidirectional marks go, while the
        // printable rest "]0;t" stays and does not hide the vote.
        QTest::newRow("controls and bidirectional characters never reach the raw text")
            << reply("\"\\u001b]0;t\\u0007MASK_ON\\u202e \\u2066ok\\u2069\"") << int(FrameVote::maskOn)
            << u"]0;tMASK_ON ok"_qs << qint64(-1) << qint64(-1);
        QTest::newRow("base_resp not an object is ignored")
            << QByteArray(reply("\"MASK_ON\"").chopped(1) + ",\"base_resp\":5}") << int(FrameVote::maskOn)
            << u"MASK_ON"_qs << qint64(-1) << qint64(-1);
    }
    void answers() {
        QFETCH(QByteArray, body);
        QFETCH(int, vote);
        QFETCH(QString, raw);
        QFETCH(qint64, promptTokens);
        QFETCH(qint64, completionTokens);
        m_transport->enqueue(200, body);
        const auto outcome = classify(jpegOf(64, 48));
        QVERIFY(outcome.value);
        QCOMPARE(int(outcome.value->vote), vote);
        // The confidence is not taken from the answer; it follows from the vote, 0.35 for an
        // uncertain one and 0.85 for the others in this table.
        QCOMPARE(outcome.value->confidence, vote == int(FrameVote::uncertain) ? 0.35 : 0.85);
        QCOMPARE(outcome.value->raw, raw);
        QCOMPARE(outcome.value->promptTokens, promptTokens);
        QCOMPARE(outcome.value->completionTokens, completionTokens);
        QCOMPARE(outcome.value->quota, std::nullopt);
        QCOMPARE(outcome.value->sleepDay, std::nullopt);
    }

    // Each row gives the key, the still, the results to queue and the error expected. The status
    // column holds the HTTP status for errors of kind http and 0 for the other kinds. Rows with an
    // empty result list must fail before anything is sent.
    void failures_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("still");
        QTest::addColumn<QList<HttpResult>>("answers");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("text");
        const QByteArray still = jpegOf(64, 48);
        auto answer = [](std::int64_t status, const QByteArray& body) {
            return QList<HttpResult>{HttpResult{status, body, std::nullopt}};
        };
        using K = MiniMaxError::Kind;
        QTest::newRow("empty key") << QString() << still << QList<HttpResult>{} << int(K::missingKey)
                                   << qint64(0) << QString();
        // An unreplaced $(KEY) placeholder counts as no key, even with blanks around it. The still
        // is empty as well, so this row also fixes the order of the checks: key first, then still.
        QTest::newRow("unfilled key") << u" $(KEY) "_qs << QByteArray() << QList<HttpResult>{}
                                      << int(K::missingKey) << qint64(0) << QString();
        QTest::newRow("empty still") << longKey << QByteArray() << QList<HttpResult>{} << int(K::emptyImage)
                                     << qint64(0) << QString();
        // The line feed and two blanks after "error": collapse to one blank, and the key repeated
        // by the server becomes [key].
        QTest::newRow("401 with the key in its body")
            << longKey << still
            << answer(401, "{\"error\":\n  {\"message\": \"bad key " + longKey.toUtf8() + "\"}}")
            << int(K::http) << qint64(401) << u"{\"error\": {\"message\": \"bad key [key]\"}}"_qs;
        // sk-1234 has 7 characters, the longest key that is not masked.
        QTest::newRow("short key stays visible")
            << u"sk-1234"_qs << still << answer(403, "key sk-1234 refused") << int(K::http) << qint64(403)
            << u"key sk-1234 refused"_qs;
        // A status of -1 without a transport failure is still of kind http, not transport. Only a
        // set failure leads to the transport kind.
        QTest::newRow("not an HTTP response")
            << longKey << still << answer(-1, "") << int(K::http) << qint64(-1) << QString();
        // The byte 0xFF never occurs in UTF-8. The whole body is then dropped from the message,
        // not just the bad byte.
        QTest::newRow("invalid UTF-8 body")
            << longKey << still << answer(502, "bad\xff") << int(K::http) << qint64(502) << QString();
        // The API's own code goes into the text, not into status(), which stays 0 although the
        // HTTP exchange succeeded. Without a message the word "error" stands in for it.
        QTest::newRow("api error without message")
            << longKey << still << answer(200, "{\"base_resp\":{\"status_code\":1004}}") << int(K::api)
            << qint64(0) << u"1004 error"_qs;
        // -7.5 is cut towards zero to -7, and the message is trimmed and redacted before it
        // follows the code.
        QTest::newRow("api error message redacted")
            << longKey << still
            << answer(200, "{\"base_resp\":{\"status_code\":-7.5,\"status_msg\":\"  key " + longKey.toUtf8() +
                               "\\n\"}}")
            << int(K::api) << qint64(0) << u"-7 key [key]"_qs;
        QTest::newRow("boolean status code counts as 1")
            << longKey << still << answer(200, "{\"base_resp\":{\"status_code\":true}}") << int(K::api)
            << qint64(0) << u"1 error"_qs;
        QTest::newRow("HTML body") << longKey << still << answer(200, "<html>hi</html>") << int(K::badJSON)
                                   << qint64(0) << QString();
        // Valid JSON is not enough: the top level has to be an object. An empty object in the next
        // row passes that check and fails later, for want of content.
        QTest::newRow("array body") << longKey << still << answer(200, "[]") << int(K::badJSON) << qint64(0)
                                    << QString();
        QTest::newRow("no choices") << longKey << still << answer(200, "{}") << int(K::emptyContent)
                                    << qint64(0) << QString();
        QTest::newRow("blank content") << longKey << still << answer(200, reply("\" \\n\\t \""))
                                       << int(K::emptyContent) << qint64(0) << QString();
        QTest::newRow("parts without text")
            << longKey << still << answer(200, reply("[{\"type\":\"image\"}]")) << int(K::emptyContent)
            << qint64(0) << QString();
        // One part that is not an object voids the whole list, even though another part holds a
        // usable vote.
        QTest::newRow("parts that are not all objects")
            << longKey << still << answer(200, reply("[\"MASK_OFF\",{\"text\":\"MASK_ON\"}]"))
            << int(K::emptyContent) << qint64(0) << QString();
        // The true flag marks a time-out. The text is then the fixed word "timeout" and the
        // transport's own message is not shown.
        QTest::newRow("time-out") << longKey << still
                                  << QList<HttpResult>{HttpResult{
                                         -1, {}, HttpTransportFailure{u"The request timed out."_qs, true}}}
                                  << int(K::transport) << qint64(0) << u"timeout"_qs;
        QTest::newRow("transport message redacted")
            << longKey << still
            << QList<HttpResult>{HttpResult{
                   -1, {}, HttpTransportFailure{u"failed\tfor "_qs + longKey, false}}}
            << int(K::transport) << qint64(0) << u"failed for [key]"_qs;
        const QString spacedKey = u"sk-ABCD\u3000EFGH\t1234"_qs;
        QTest::newRow("key with white space inside masked in a body")
            << spacedKey << still << answer(401, "{\"error\": \"bad key " + spacedKey.toUtf8() + "\"}")
            << int(K::http) << qint64(401) << u"{\"error\": \"bad key [key]\"}"_qs;
    }
    void failures() {
        QFETCH(QString, key);
        QFETCH(QByteArray, still);
        QFETCH(QList<HttpResult>, answers);
        QFETCH(int, kind);
        QFETCH(qint64, status);
        QFETCH(QString, text);
        // One result is queued for each request expected. The count at the end therefore also
        // shows that a failed exchange, such as a 502 or a time-out, is not tried again.
        for (const HttpResult& answer : answers)
            m_transport->enqueue(answer);
        const auto error = classify(still, key).errorAs<MiniMaxError>();
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(error->status(), status);
        QCOMPARE(error->text(), text);
        QCOMPARE(int(m_transport->requests().size()),
                 int(answers.size())); // nothing sent before key and still pass
    }

    // Rows for the text that may be shown: white space collapsed, control and bidirectional
    // characters removed, the key masked, and at most 160 characters kept.
    void redact_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("runs collapsed, ends trimmed") << u"\n a \t\r b \u2028"_qs << u"k"_qs << u"a b"_qs;
        QTest::newRow("every occurrence, case-sensitive")
            << u"ABCDEFGH abcdefgh ABCDEFGH"_qs << u"ABCDEFGH"_qs << u"[key] abcdefgh [key]"_qs;
        QTest::newRow("controls and bidirectional characters removed")
            << u"\x1b[31mbad\u202E key\u2066 \x9b"_qs << u"k"_qs << u"[31mbad key"_qs;
        // Control characters are removed from the text, yet a key that contains one must still be
        // found, so the masking has to allow for that removal.
        const QString withControl = u"sk-abc"_qs + QChar(1) + u"def123"_qs;
        QTest::newRow("key with a control character inside still masked")
            << u"invalid: "_qs + withControl + u"!"_qs << withControl << u"invalid: [key]!"_qs;
        QTest::newRow("7 characters kept") << u"key ABCDEFG"_qs << u"ABCDEFG"_qs << u"key ABCDEFG"_qs;
        // The first 160 characters are the 159 letters and the blank after them. Trimming comes
        // after the cut, so 159 remain; the other order would leave the blank at the end.
        QTest::newRow("cut at 160 before trimming")
            << QString(u'a').repeated(159) + u" tail"_qs << u"k"_qs << QString(u'a').repeated(159);
        // Each of these characters takes two UTF-16 units. The result is 160 whole characters, or
        // 320 units; a cut by units would keep only 80.
        QTest::newRow("counted in characters")
            << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(170) << u"k"_qs
            << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(160);
        // Only the start of a huge text is worked on, and a key cut by the end of that window
        // shows no piece of itself.
        const QString key = u"sk-live-0123456789abcdef"_qs;
        // The window is measured in UTF-16 units, like QString's own lengths, so the rows below
        // can place a key exactly across its end.
        const qsizetype window = Text::cutWindowUnits;
        // "denied [key] " takes 13 characters, which leaves 147 of the 160 for the x run.
        QTest::newRow("huge text, key near its start")
            << u"denied \n"_qs + key + u" "_qs + QString(u'x').repeated(1 << 20) << key
            << u"denied [key] "_qs + QString(u'x').repeated(147);
        // Only the first 9 units of the key, "sk-live-0", lie inside the window. They do not match
        // the whole key, so they have to be dropped as a cut key; the blanks before them are
        // trimmed and nothing is left.
        QTest::newRow("huge text of blanks, key cut by the window end")
            << QString(u' ').repeated(window - 9) + key + u" tail"_qs << key << QString();
        // The window ends after "sk-abcd" and the first of two tabs. Once white space is collapsed
        // and trimmed the piece no longer ends as the raw key does at that place, and it must be
        // recognised all the same.
        QTest::newRow("huge text, key cut at a blank inside it")
            << QString(u'\t').repeated(window - 8) + u"sk-abcd\t\tefgh"_qs + QString(u'x').repeated(200)
            << u"sk-abcd\t\tefgh"_qs << QString();
        // This text ends by itself and is not cut by the window, so a piece of the key at its end
        // is kept. Dropping it here would damage ordinary messages.
        QTest::newRow("normal text ending in a piece of the key keeps it")
            << u"error sk-live"_qs << key << u"error sk-live"_qs;
    }
    void redact() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(MiniMaxClient::redact(text, key), expected);
    }

    // A key with white space inside is masked however the server text spaces it: the text's white
    // space is collapsed before the key is looked for.
    void keysWithWhiteSpaceInsideNeverShow_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("masked"); // the first message below, redacted
        QTest::newRow("tab") << u"sk-abc\tdef123"_qs << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("two blanks") << u"sk-abc  def123"_qs << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("no-break space") << u"sk-abc\u00A0def123"_qs << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("line feed") << u"sk-abc\ndef123"_qs << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("carriage return and line feed")
            << u"sk-abc\r\ndef123"_qs << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("ideographic space") << u"sk-abc\u3000def123"_qs << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("line separator") << u"sk-abc\u2028def123"_qs << u"invalid key: [key] (check it)"_qs;
        // Runs of different white space characters, the form feed included, each collapse to one
        // blank in the key and in the text alike.
        QTest::newRow("mixed runs") << u"sk \t\u00A0 abc\u3000\u3000def\f9"_qs
                                    << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("vertical tab is not collapsed")
            << u"sk-abc\vdef123"_qs << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("white space at the end")
            << u"sk-abcdef123\t\n"_qs << u"invalid key: [key] (check it)"_qs;
        // The key has 9 characters as given but only 7 once collapsed to "abc def". It is masked,
        // so the limit of 7 is applied to the key before collapsing.
        QTest::newRow("collapsed to 7 characters")
            << u"abc\t\t\tdef"_qs << u"invalid key: [key] (check it)"_qs;
        QTest::newRow("7 characters stay visible") << u"ab\tcdef"_qs << u"invalid key: ab cdef (check it)"_qs;
        // Eight characters, so over the limit, but nothing remains after trimming. Such a key must
        // mask nothing; looking for an empty text would match everywhere.
        QTest::newRow("only white space") << u"\t \u3000\n \u00A0 \t"_qs << u"invalid key: (check it)"_qs;
    }
    void keysWithWhiteSpaceInsideNeverShow() {
        QFETCH(QString, key);
        QFETCH(QString, masked);
        QCOMPARE(MiniMaxClient::redact(u"invalid key: "_qs + key + u" (check it)"_qs, key), masked);
        // Keys that are not masked, those of up to 7 characters or of white space only, end here,
        // because the checks below demand a [key]. The count is taken on the raw key, as in
        // redact.
        if (Text::characterCount(key) <= 7 || Text::trimmed(key).isEmpty())
            return;
        // The form a key would have in redacted text if it slipped through, so this is what the
        // messages below are searched for.
        const QString collapsed = Text::trimmed(Text::collapseWhitespace(key));
        // However the server spaced, broke or repeated it, no part of the key that is not white space shows.
        const QStringList messages{
            key + key,
            u"key="_qs + key + u"\n"_qs + key,
            u"\t"_qs + collapsed + u"\t"_qs,
            QString(key).replace(u' ', u"\t "_qs).replace(u'\t', u"\r\n"_qs),
            u"x"_qs + collapsed + u"y"_qs,
        };
        for (const QString& message : messages) {
            const QString redacted = MiniMaxClient::redact(message, key);
            QVERIFY2(!redacted.contains(collapsed), qPrintable(redacted));
            QVERIFY2(redacted.contains(u"[key]"_qs), qPrintable(redacted));
        }
    }
};

SOMVALE_TEST(TestMiniMaxClient)
#include "test_minimax_client.moc"
