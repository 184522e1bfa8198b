/*
 * Drives a TirraRelayClient through its exchanges (configuration, device token, classify) against
 * a scripted transport and a fake clock, then checks the requests it sent and the result or
 * RelayError it gave. A test queues one answer for each exchange it expects, in sending order,
 * runs a call, and reads the recorded requests back from the transport. The pepper and token the
 * client keeps between calls are the state most tests turn on, so the number of answers to queue
 * depends on which calls came before. Tests of overlapping calls use a handler and held answers to
 * fix the order of arrival. The last tests cover joining the base address with a path, and the
 * device id kept in the preferences.
 */
#include "cloud/device_stamp.h"
#include "cloud/tirra_relay_client.h"
#include "core/text_window.h"
#include "platform/files/info_dictionary.h"
#include "platform/files/preferences.h"
#include "support/counting_preferences.h"
#include "support/fake_http_transport.h"
#include "support/fake_scheduler.h"
#include "support/test_jpeg.h"
#include "support/test_registry.h"
#include "task_outcome.h"

#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace somvale;
using somvale::test::FakeHttpTransport;
using somvale::test::FakeScheduler;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Makes the list known to Qt's meta-type system, so that failures_data() can use it as a column
// type and QFETCH can read it back. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<somvale::HttpResult>)

namespace {

QByteArray jpegOf(int width, int height) {
    return test::solidJpeg(width, height, QColor(40, 90, 160));
}

// A body that is not a JSON object gives an empty object, so a wrong request shows up as a failed
// comparison in the test and not as a crash.
QJsonObject bodyOf(const HttpRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// The pepper enters the device id hash that the first test compares, so another value here needs a
// new expected hash there.
const QByteArray configOk = "{\"pepper_hint\":\"pepper-1\"}";
// With 3600 s of life this token serves further calls until the fake clock has moved 3540 s; see
// the rows of tokenLifetime_data().
const QByteArray tokenOk = "{\"access_token\":\"tok-1\",\"expires_in\":3600}";
const QByteArray voteOn = "{\"vote\":\"MASK_ON\"}";

} // namespace

// Qt Test uses one object for all its test functions, so whatever must be fresh is rebuilt in
// init(). The client works on the transport, dictionary and clock owned here: tests change them
// after it is built, and it sees the change. They must therefore outlive it.
class TestRelayClient : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpTransport> m_transport;
    std::unique_ptr<MapInfoDictionary> m_info;
    std::unique_ptr<FakeScheduler> m_clock;
    std::unique_ptr<TirraRelayClient> m_client;
    // Built once and shared by the tests. It is larger than the 640 limit on purpose of the size
    // check: a still that is passed through unscaled would be noticed.
    QByteArray m_still = jpegOf(1280, 720);

    // An empty argument means m_still, so a test of an empty picture has to call the client
    // itself. The device id and version are fixed because the first test compares the hash and the
    // headers made from them.
    test::TaskOutcome<CloudClassification> classify(const QByteArray& still = {}) {
        return test::runTask(m_client->classify(still.isEmpty() ? m_still : still,
                                                QStringLiteral("0123456789abcdef"),
                                                QStringLiteral("1.2 (7)")));
    }
    // Fits only a client that holds neither pepper nor token, which then makes three exchanges.
    // Answers are used up in order, so a call that finds a stored token must be given the classify
    // answer alone, or it would read the configuration as its vote.
    void scriptFirstCall(const QByteArray& classifyBody = voteOn) {
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(200, classifyBody);
    }
    // The relay error of a call made after scriptFirstCall-like scripting.
    static RelayError relayErrorOf(const test::TaskOutcome<CloudClassification>& outcome) {
        // QVERIFY contains a bare return and cannot be used in a function with a result, so a
        // missing error is reported as a warning and badJSON is returned instead of reading an
        // empty optional.
        const auto error = outcome.errorAs<RelayError>();
        if (!error) {
            qWarning("expected a RelayError");
            return RelayError::badJSON();
        }
        return *error;
    }

private Q_SLOTS:
    void init() {
        m_transport = std::make_unique<FakeHttpTransport>();
        m_info = std::make_unique<MapInfoDictionary>();
        m_info->set(QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral("https://relay.test/api/"));
        // The odd 123 ms at the end show up in captured_at, so a time rounded to whole seconds
        // would fail the first test.
        m_clock = std::make_unique<FakeScheduler>(Moment::fromMilliseconds(1'700'000'000'123));
        m_client = std::make_unique<TirraRelayClient>(*m_transport, *m_info, *m_clock);
    }
    // A test that holds answers must release them all before it ends. Pending events are run while
    // the client still exists, and the client goes before init() replaces the transport,
    // dictionary and clock it works on.
    void cleanup() {
        QVERIFY(m_transport->heldCount() == 0);
        FakeScheduler::drainEvents();
        m_client.reset();
    }

    void firstCallRunsTheWholeExchangeInOrder() {
        scriptFirstCall();
        const auto outcome = classify();
        QVERIFY(outcome.value);
        // The answer has no raw model text, so the vote text itself becomes the raw text.
        QCOMPARE(*outcome.value, CloudClassification(FrameVote::maskOn, 0.85, QStringLiteral("MASK_ON")));
        QCOMPARE(m_transport->requestLines(),
                 QStringList({u"GET /api/v1/config"_qs, u"POST /api/v1/auth/device"_qs,
                              u"POST /api/v1/classify"_qs}));

        // This is a reference to the transport's own list, which is why requests.back() further
        // down sees the requests of the later calls as well.
        const auto& requests = m_transport->requests();
        // Comparing the lists also compares their order. A GET without a body carries just these
        // four; a body adds Content-Type at the end, and a token puts Authorization before it.
        const Headers common{{"Accept", "application/json"},
                             {"X-Tirra-Client", "ios"},
                             {"X-Tirra-App-Version", "1.2 (7)"},
                             {"X-Tirra-Contract", "1"}};
        QCOMPARE(requests[0].url, QUrl(u"https://relay.test/api/v1/config"_qs));
        QCOMPARE(requests[0].headers, common);
        QVERIFY(requests[0].body.isEmpty());
        QCOMPARE(requests[0].timeout, std::chrono::milliseconds(12000));

        const Headers withBody = common + Headers{{"Content-Type", "application/json; charset=utf-8"}};
        QCOMPARE(requests[1].headers, withBody);
        QCOMPARE(requests[1].timeout, std::chrono::milliseconds(12000));
        const QJsonObject device = bodyOf(requests[1]);
        // The count of three shows that nothing else goes along, such as the device id in plain
        // form.
        QCOMPARE(device.size(), 3);
        // SHA-256 of "0123456789abcdef:pepper-1".
        QCOMPARE(device.value(u"device_id_hash").toString(),
                 u"f5f5551579333883e24a1cd126b9ed156d14751f09c565c2f5f205210070c527"_qs);
        QCOMPARE(device.value(u"platform").toString(), u"ios"_qs);
        QCOMPARE(device.value(u"app_version").toString(), u"1.2 (7)"_qs);

        const Headers withToken = common + Headers{{"Authorization", "Bearer tok-1"},
                                                   {"Content-Type", "application/json; charset=utf-8"}};
        QCOMPARE(requests[2].headers, withToken);
        // Classify gets 20 s, while the configuration and token exchanges get 12 s each.
        QCOMPARE(requests[2].timeout, std::chrono::milliseconds(20000));
        const QJsonObject body = bodyOf(requests[2]);
        QCOMPARE(body.value(u"schema").toString(), u"tirra.classify.v1"_qs);
        // The type is checked first because toInteger() returns its default of 0 for a value that
        // is not a whole number, which would hide the cause of a failure. The expected value is
        // the fake clock's reading, milliseconds included.
        QVERIFY(body.value(u"captured_at").toVariant().typeId() == QMetaType::LongLong);
        QCOMPARE(body.value(u"captured_at").toInteger(), 1'700'000'000'123LL);
        const QJsonObject image = body.value(u"image").toObject();
        QCOMPARE(image.value(u"encoding").toString(), u"jpeg_base64"_qs);
        QCOMPARE(image.value(u"max_side").toInteger(), 640);
        QCOMPARE(image.value(u"jpeg_quality").toInteger(), 55);
        QCOMPARE(image.value(u"exif_stripped"), QJsonValue(true));
        // The still goes re-encoded: 1280 × 720 becomes 640 × 360.
        const QImage sent =
            QImage::fromData(QByteArray::fromBase64(image.value(u"data").toString().toLatin1()), "JPEG");
        QCOMPARE(sent.size(), QSize(640, 360));
        QVERIFY(!requests[2].body.contains('\n')); // compact JSON

        // The token is still good: only the classify exchange.
        m_transport->enqueue(200, voteOn);
        QVERIFY(classify().value);
        QCOMPARE(m_transport->requestLines().size(), 4);
        QCOMPARE(m_transport->requestLines().last(), u"POST /api/v1/classify"_qs);
        QCOMPARE(FakeHttpTransport::header(requests.back(), "Authorization"), QByteArray("Bearer tok-1"));
        // Handing out the stored token leaves it stored.
        m_transport->enqueue(200, voteOn);
        QVERIFY(classify().value);
        QCOMPARE(m_transport->requestLines().size(), 5);
        QCOMPARE(FakeHttpTransport::header(requests.back(), "Authorization"), QByteArray("Bearer tok-1"));
    }

    // The caller's cancel token goes with every exchange of the call: configuration, device token and
    // classify, so the caller's end cuts whichever is out.
    void everyExchangeCarriesTheCallersToken() {
        scriptFirstCall();
        const CancelToken cancel;
        const auto outcome = test::runTask(m_client->classify(m_still, QStringLiteral("0123456789abcdef"),
                                                              QStringLiteral("1.2 (7)"), cancel));
        QVERIFY(outcome.value);
        const auto& requests = m_transport->requests();
        QCOMPARE(requests.size(), std::size_t(3));
        // Cancelling after the call has finished still shows in the recorded requests, because
        // their tokens share their state with this one. A request sent with a token of its own
        // would stay uncancelled.
        cancel.cancel();
        for (const HttpRequest& request : requests)
            QVERIFY(request.cancel.isCancelled());
    }

    // A token is reused only while more than 60 s of its life are left: 3600 - 3539 = 61 keeps it,
    // 3600 - 3540 = 60 fetches a new one. A lifetime that is missing or not a number counts as
    // 3600 s, and one below 60 s is raised to 60.
    void tokenLifetime_data() {
        QTest::addColumn<QByteArray>("tokenBody");
        QTest::addColumn<int>("laterSeconds");
        QTest::addColumn<bool>("fetchesAgain");
        const QByteArray hour = "{\"access_token\":\"tok-1\",\"expires_in\":3600}";
        QTest::newRow("hour, 61 s left") << hour << 3539 << false;
        QTest::newRow("hour, exactly 60 s left is due") << hour << 3540 << true;
        QTest::newRow("missing lifetime is an hour")
            << QByteArray("{\"access_token\":\"tok-1\"}") << 3539 << false;
        QTest::newRow("missing lifetime, due") << QByteArray("{\"access_token\":\"tok-1\"}") << 3540 << true;
        // Read as a number, the text would mean 30 s and a fetch on the next call; being reused
        // after 3539 s shows that it was taken as an hour.
        QTest::newRow("text lifetime is an hour")
            << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":\"30\"}") << 3539 << false;
        // Counted as 1, the boolean would be raised to 60 s and the token would be due at once.
        QTest::newRow("boolean is not a number")
            << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":true}") << 3539 << false;
        // 120.9 becomes 120, so 61 s are left after 59 s. The next row tells the two readings
        // apart: after 60 s exactly 60 are left and the token is due, whereas a kept fraction
        // would leave 60.9 and reuse it.
        QTest::newRow("fraction dropped")
            << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":120.9}") << 59 << false;
        QTest::newRow("fraction dropped, due")
            << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":120.9}") << 60 << true;
        // Raised to 60 s, the token is already at the limit when it arrives. It serves the call
        // that fetched it, and the next call fetches again even though the clock has not moved.
        // The rows for 0, -5 and 60 end the same way.
        QTest::newRow("30 s raised to 60: never reused")
            << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":30}") << 0 << true;
        QTest::newRow("0") << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":0}") << 0 << true;
        QTest::newRow("-5") << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":-5}") << 0 << true;
        QTest::newRow("60") << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":60}") << 0 << true;
        // 1e300 fits no integer type, so it has to be limited before it is converted and added to
        // the clock. After 100000000 s, over three years, the token is still in use.
        QTest::newRow("huge lifetime does not overflow")
            << QByteArray("{\"access_token\":\"tok-1\",\"expires_in\":1e300}") << 100000000 << false;
    }
    void tokenLifetime() {
        QFETCH(QByteArray, tokenBody);
        QFETCH(int, laterSeconds);
        QFETCH(bool, fetchesAgain);
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, tokenBody);
        m_transport->enqueue(200, voteOn);
        QVERIFY(classify().value);

        m_clock->advance(std::chrono::seconds(laterSeconds));
        // The extra token answer may be queued only when a fetch is expected. Otherwise the
        // classify request would take it, find no vote in it and fail.
        if (fetchesAgain)
            m_transport->enqueue(200, "{\"access_token\":\"tok-2\",\"expires_in\":3600}");
        m_transport->enqueue(200, voteOn);
        QVERIFY(classify().value);
        // The first call made three requests, so what follows them belongs to the second call.
        const QStringList later = m_transport->requestLines().mid(3);
        // A later token fetch never asks for the configuration again.
        QCOMPARE(later, fetchesAgain
                            ? QStringList({u"POST /api/v1/auth/device"_qs, u"POST /api/v1/classify"_qs})
                            : QStringList({u"POST /api/v1/classify"_qs}));
        QCOMPARE(FakeHttpTransport::header(m_transport->requests().back(), "Authorization"),
                 fetchesAgain ? QByteArray("Bearer tok-2") : QByteArray("Bearer tok-1"));
    }

    // The 401 drops the stored token and the call starts over. The pepper is still there, so the
    // second attempt begins with the device exchange and the call takes five requests, not six.
    // The caller sees only the final vote.
    void unauthorizedIsRetriedOnceWithAFreshToken() {
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(401, "{\"error\":{\"code\":\"token_expired\"}}");
        m_transport->enqueue(200, "{\"access_token\":\"tok-2\"}");
        m_transport->enqueue(200, voteOn);
        const auto outcome = classify();
        QVERIFY(outcome.value);
        QCOMPARE(m_transport->requestLines(),
                 QStringList({u"GET /api/v1/config"_qs, u"POST /api/v1/auth/device"_qs,
                              u"POST /api/v1/classify"_qs, u"POST /api/v1/auth/device"_qs,
                              u"POST /api/v1/classify"_qs}));
        QCOMPARE(FakeHttpTransport::header(m_transport->requests().back(), "Authorization"),
                 QByteArray("Bearer tok-2"));
    }

    // The retry happens once per call: a 401 on the second attempt is handed to the caller, with
    // the status and text of that last answer and not of the first.
    void secondUnauthorizedEndsTheCall() {
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(401, "no");
        m_transport->enqueue(200, "{\"access_token\":\"tok-2\"}");
        m_transport->enqueue(401, "still no");
        const RelayError error = relayErrorOf(classify());
        QCOMPARE(error.kind(), RelayError::Kind::http);
        QCOMPARE(error.httpError().status, 401);
        QCOMPARE(error.httpError().snippet, u"still no"_qs);
        QCOMPARE(m_transport->requests().size(), std::size_t(5));

        // Only the first attempt's 401 drops the token: the retry's token stays for the next call.
        m_transport->enqueue(200, voteOn);
        QVERIFY(classify().value);
        QCOMPARE(m_transport->requestLines().mid(5), QStringList({u"POST /api/v1/classify"_qs}));
        QCOMPARE(FakeHttpTransport::header(m_transport->requests().back(), "Authorization"),
                 QByteArray("Bearer tok-2"));
    }

    // A 401 from the device exchange uses up the same single retry as one from classify. No token
    // was stored yet, and the pepper was, so the second attempt repeats the device exchange and
    // then classifies: four requests in all.
    void unauthorizedTokenExchangeAlsoRetries() {
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(401, "");
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(200, voteOn);
        QVERIFY(classify().value);
        QCOMPARE(m_transport->requestLines(),
                 QStringList({u"GET /api/v1/config"_qs, u"POST /api/v1/auth/device"_qs,
                              u"POST /api/v1/auth/device"_qs, u"POST /api/v1/classify"_qs}));
    }

    // Only a 401 leads to a second attempt; here the 429 ends the call after three requests. The
    // refusal's details are read from the error object, with the blanks around the code removed.
    void quotaRefusalIsNotRetried() {
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(
            429, "{\"error\":{\"code\":\" quota_exhausted \",\"sleep_day\":\"2026-12-15\","
                 "\"quota\":{\"classify_used\":50,\"classify_limit\":50,\"classify_remaining\":0}}}");
        const RelayError error = relayErrorOf(classify());
        QCOMPARE(error.kind(), RelayError::Kind::http);
        const RelayHTTPError& http = error.httpError();
        QCOMPARE(http.status, 429);
        QCOMPARE(http.errorCode, std::optional<QString>(u"quota_exhausted"_qs));
        QCOMPARE(http.sleepDay, std::optional<QString>(u"2026-12-15"_qs));
        // The counts come from the classify_ names here, while other tests use plain used, limit
        // and remaining. The quota object has no sleep day of its own and takes the one beside it.
        QCOMPARE(http.quota, std::optional<GatewayQuota>(GatewayQuota{50, 50, 0, u"2026-12-15"_qs}));
        QCOMPARE(m_transport->requests().size(), std::size_t(3));
        QVERIFY(error.errorDescription().startsWith(u"中转 HTTP 429 {\"error\""_qs));
    }

    // Each row lists the answers in sending order, and the last one is the one that fails. The
    // number of exchanges shows that the call stopped right there, without a retry or a further
    // request.
    void failures_data() {
        QTest::addColumn<QList<HttpResult>>("answers");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("exchanges");
        auto ok = [](const QByteArray& body) { return HttpResult{200, body, std::nullopt}; };
        const HttpResult config = ok(configOk);
        const HttpResult token = ok(tokenOk);
        const auto bad = static_cast<int>(RelayError::Kind::badJSON);
        const QString unreadable = u"中转返回看不懂"_qs;

        // Status -1 together with a transport failure gives the transport kind and its message.
        // The row "not an HTTP response" has the same status without a failure, and that one
        // counts as an HTTP error.
        QTest::newRow("no connection")
            << QList<HttpResult>{HttpResult{-1, {}, HttpTransportFailure{u"Connection refused"_qs, false}}}
            << static_cast<int>(RelayError::Kind::transport) << u"中转连不上 Connection refused"_qs << 1;
        QTest::newRow("config without pepper")
            << QList<HttpResult>{ok("{\"pepper_hint\":\"\"}")} << bad << unreadable << 1;
        QTest::newRow("config pepper not a string")
            << QList<HttpResult>{ok("{\"pepper_hint\":7}")} << bad << unreadable << 1;
        QTest::newRow("config not an object") << QList<HttpResult>{ok("[1]")} << bad << unreadable << 1;
        // A run of white space in the body becomes one blank in the snippet, line breaks included.
        QTest::newRow("config refused")
            << QList<HttpResult>{HttpResult{503, "busy\n\n  later", std::nullopt}}
            << static_cast<int>(RelayError::Kind::http) << u"中转 HTTP 503 busy later"_qs << 1;
        QTest::newRow("token missing")
            << QList<HttpResult>{config, ok("{\"expires_in\":60}")} << bad << unreadable << 2;
        QTest::newRow("token empty") << QList<HttpResult>{config, ok("{\"access_token\":\"\"}")} << bad
                                     << unreadable << 2;
        QTest::newRow("classify empty object")
            << QList<HttpResult>{config, token, ok("{}")} << bad << unreadable << 3;
        // The text holds only blanks and an escaped line break. It counts as no vote at all, so
        // the answer is unreadable rather than uncertain.
        QTest::newRow("classify blank vote")
            << QList<HttpResult>{config, token, ok("{\"vote\":\" \\n \"}")} << bad << unreadable << 3;
        QTest::newRow("classify numeric vote")
            << QList<HttpResult>{config, token, ok("{\"vote\":1}")} << bad << unreadable << 3;
        // One invalid byte makes the whole answer unreadable, although the vote would otherwise
        // begin with a known label.
        QTest::newRow("classify invalid UTF-8")
            << QList<HttpResult>{config, token, ok(QByteArray("{\"vote\":\"MASK_ON\xff\"}"))} << bad
            << unreadable << 3;
        // The body ends in the first byte of an unfinished UTF-8 sequence. The whole text is given
        // up, not just that byte, which is why the description ends with the blank after the
        // status.
        QTest::newRow("failure with invalid UTF-8 has an empty snippet")
            << QList<HttpResult>{config, token, HttpResult{500, QByteArray("oops\xc3"), std::nullopt}}
            << static_cast<int>(RelayError::Kind::http) << u"中转 HTTP 500 "_qs << 3;
        QTest::newRow("not an HTTP response")
            << QList<HttpResult>{config, token, HttpResult{-1, "strange", std::nullopt}}
            << static_cast<int>(RelayError::Kind::http) << u"中转 HTTP -1 strange"_qs << 3;
        // The escape, bell and direction-override characters are removed and the printable rest
        // stays: "]0;xoops " has 9 characters, and 151 more fill the limit of 160. The limit thus
        // applies to the cleaned text.
        QTest::newRow("hostile transport message is cleaned and cut")
            << QList<HttpResult>{HttpResult{
                   -1, {}, HttpTransportFailure{u"\x1b]0;x\x07\u202Eoops "_qs + QString(1000, u'm'), false}}}
            << static_cast<int>(RelayError::Kind::transport)
            << (u"中转连不上 ]0;xoops "_qs + QString(151, u'm')) << 1;
        // The bytes after the escape sequence are U+202E and U+2066 in UTF-8, and both vanish from
        // the snippet. The literal is split before "busy" because b is a hex digit and would
        // otherwise be read as part of the \xa6 escape.
        QTest::newRow("hostile body: snippet cleaned")
            << QList<HttpResult>{config, token,
                                 HttpResult{500,
                                            "\x1b[2J\xe2\x80\xae\xe2\x81\xa6"
                                            "busy",
                                            std::nullopt}}
            << static_cast<int>(RelayError::Kind::http) << u"中转 HTTP 500 [2Jbusy"_qs << 3;
        // The time-out flag changes neither the kind nor the wording; a time-out reads like any
        // other transport failure.
        QTest::newRow("time-out")
            << QList<HttpResult>{config, token,
                                 HttpResult{-1, {}, HttpTransportFailure{u"The request timed out."_qs, true}}}
            << static_cast<int>(RelayError::Kind::transport) << u"中转连不上 The request timed out."_qs << 3;
    }
    void failures() {
        QFETCH(QList<HttpResult>, answers);
        QFETCH(int, kind);
        QFETCH(QString, description);
        QFETCH(int, exchanges);
        for (const HttpResult& answer : answers)
            m_transport->enqueue(answer);
        const RelayError error = relayErrorOf(classify());
        QCOMPARE(static_cast<int>(error.kind()), kind);
        QCOMPARE(error.errorDescription(), description);
        QCOMPARE(int(m_transport->requests().size()), exchanges);
    }

    // The pepper is stored as soon as the configuration has been read, not when the whole call
    // succeeds. The second call therefore starts at the device exchange, after the two requests of
    // the first.
    void pepperSurvivesAFailedTokenExchange() {
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, "{\"nothing\":true}");
        QCOMPARE(relayErrorOf(classify()).kind(), RelayError::Kind::badJSON);
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(200, voteOn);
        QVERIFY(classify().value);
        QCOMPARE(m_transport->requestLines().mid(2),
                 QStringList({u"POST /api/v1/auth/device"_qs, u"POST /api/v1/classify"_qs}));
    }

    // Each turn adds 10 bytes, which shrink to 7 characters once the white space is collapsed. A
    // full 160 characters shows that collapsing comes before cutting: the first 160 raw bytes hold
    // 16 turns and would give at most 112. The body is not JSON, so code, sleep day and quota stay
    // empty.
    void longFailureBodyIsClipped() {
        QByteArray body;
        for (int i = 0; i < 100; ++i)
            body += "line " + QByteArray::number(i % 10) + "\n\t  ";
        body = body.left(1000);
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(500, body);
        const RelayHTTPError http = relayErrorOf(classify()).httpError();
        QCOMPARE(http.status, 500);
        QCOMPARE(http.snippet.size(), 160);
        QVERIFY(!http.snippet.contains(u"  "_qs));
        QVERIFY(!http.snippet.contains(u'\n'));
        QVERIFY(http.snippet.startsWith(u"line 0 line 1 "_qs));
        QCOMPARE(http.errorCode, std::nullopt);
        QCOMPARE(http.sleepDay, std::nullopt);
        QCOMPARE(http.quota, std::nullopt);
    }

    // The collapsed beginning has 27 characters, the line break and tab having become one blank,
    // and 133 times z fill it up to 160. The megabyte behind it has no effect on the result.
    void hugeFailureBodyGivesTheSameSnippet() {
        const QByteArray start = "{\"error\":\"busy\",\n\t\"detail\":\"";
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(503, start + QByteArray(1 << 20, 'z') + "\"}");
        const RelayHTTPError http = relayErrorOf(classify()).httpError();
        QCOMPARE(http.status, 503);
        QCOMPARE(http.snippet, u"{\"error\":\"busy\", \"detail\":\""_qs + QString(u'z').repeated(133));
    }

    // A failure whose code and sleep day are each 400 KB keeps a short code, no sleep day, and a
    // description no longer than the snippet's.
    void hostileFailureKeepsOnlyBoundedTexts() {
        const QByteArray body = "{\"error\":{\"code\":\"" + QByteArray(400 * 1024, 'c') +
                                "\",\"sleep_day\":\"" + QByteArray(400 * 1024, '2') +
                                "\",\"quota\":{\"used\":1,\"limit\":2,\"remaining\":1}}}";
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, tokenOk);
        m_transport->enqueue(500, body);
        const RelayError error = relayErrorOf(classify());
        const RelayHTTPError& http = error.httpError();
        QCOMPARE(http.status, 500);
        // An overlong code is cut to 64 characters, but an overlong sleep day is dropped entirely,
        // since part of a date would be a different value.
        QCOMPARE(http.errorCode, std::optional<QString>(QString(64, u'c')));
        QCOMPARE(http.sleepDay, std::nullopt);
        QVERIFY(http.quota);
        // Neither the quota nor the error around it offers a usable day, so the quota is kept with
        // its counts and an empty day.
        QCOMPARE(http.quota->sleepDay, QString());
        QCOMPARE(http.snippet.size(), 160);
        // The text before the snippet, up to the blank after the status, has 12 characters, so the
        // description comes to 172.
        QVERIFY(error.errorDescription().size() < 200);
    }

    // The two texts are treated differently. The raw text is cleaned: escape and direction marks
    // go, and the line break becomes a blank. The sleep day is rejected because of its direction
    // marks, although removing them would leave a well-formed date.
    void answerWithControlsIsCleaned() {
        scriptFirstCall(
            "{\"vote\":\"MASK_OFF\",\"raw_model_text\":\"\\u001b[31mMASK\\u202e_OFF\\u2069\\nseen\","
            "\"sleep_day\":\"\\u20662026-12-15\\u2069\"}");
        const auto outcome = classify();
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->vote, FrameVote::maskOff);
        QCOMPARE(outcome.value->raw, u"[31mMASK_OFF seen"_qs);
        QCOMPARE(outcome.value->sleepDay, std::nullopt);
    }

    // A token count of -1 means that the answer gave none. The confidence follows from the vote
    // alone: 0.35 for uncertain and 0.85 for the other votes in these rows.
    void classifyAnswer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("vote");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<qint64>("promptTokens");
        QTest::addColumn<qint64>("completionTokens");
        const int on = int(FrameVote::maskOn), off = int(FrameVote::maskOff),
                  unsure = int(FrameVote::uncertain);
        // The label is matched without regard to case and surrounding blanks. With no raw model
        // text, raw holds the trimmed vote text in its original case.
        QTest::newRow("lower-case label with blanks") << QByteArray("{\"vote\":\" mask_off \"}") << off
                                                      << 0.85 << u"mask_off"_qs << qint64(-1) << qint64(-1);
        QTest::newRow("lower-case uncertain") << QByteArray("{\"vote\":\"uncertain\"}") << unsure << 0.35
                                              << u"uncertain"_qs << qint64(-1) << qint64(-1);
        // "mask off" with a blank is not a label, so the raw model text is searched for one, and
        // the full stop behind MASK_ON does not matter. In the next row there is no raw text to
        // search, and the vote becomes uncertain.
        QTest::newRow("inexact label, raw text decides")
            << QByteArray("{\"vote\":\"mask off\",\"raw_model_text\":\"MASK_ON.\"}") << on << 0.85
            << u"MASK_ON."_qs << qint64(-1) << qint64(-1);
        QTest::newRow("inexact label, no raw text") << QByteArray("{\"vote\":\"mask off\"}") << unsure << 0.35
                                                    << u"mask off"_qs << qint64(-1) << qint64(-1);
        // The raw model text is kept for the record but does not overrule a vote that is an exact
        // label, even if the two disagree.
        QTest::newRow("exact label wins over raw text")
            << QByteArray("{\"vote\":\"NO_PERSON\",\"raw_model_text\":\"MASK_OFF\"}")
            << int(FrameVote::noPerson) << 0.85 << u"MASK_OFF"_qs << qint64(-1) << qint64(-1);
        QTest::newRow("input and output tokens")
            << QByteArray("{\"vote\":\"MASK_ON\",\"usage\":{\"input_tokens\":120,\"output_tokens\":3}}") << on
            << 0.85 << u"MASK_ON"_qs << qint64(120) << qint64(3);
        // prompt_tokens is looked at first, but a text is no count, so input_tokens supplies the
        // 8. Without such a second name, as in the next row, the count stays at -1.
        QTest::newRow("text prompt tokens fall through")
            << QByteArray("{\"vote\":\"MASK_ON\",\"usage\":{\"prompt_tokens\":\"9\",\"input_tokens\":8,"
                          "\"completion_tokens\":2}}")
            << on << 0.85 << u"MASK_ON"_qs << qint64(8) << qint64(2);
        QTest::newRow("text prompt tokens, nothing else")
            << QByteArray("{\"vote\":\"MASK_ON\",\"usage\":{\"prompt_tokens\":\"9\"}}") << on << 0.85
            << u"MASK_ON"_qs << qint64(-1) << qint64(-1);
        QTest::newRow("boolean tokens are not counts")
            << QByteArray(
                   "{\"vote\":\"MASK_ON\",\"usage\":{\"prompt_tokens\":true,\"completion_tokens\":false}}")
            << on << 0.85 << u"MASK_ON"_qs << qint64(-1) << qint64(-1);
        // 1e30 is beyond qint64 and is limited to its maximum before conversion; 7.9 loses its
        // fraction.
        QTest::newRow("huge token count saturates")
            << QByteArray(
                   "{\"vote\":\"MASK_ON\",\"usage\":{\"prompt_tokens\":1e30,\"completion_tokens\":7.9}}")
            << on << 0.85 << u"MASK_ON"_qs << qint64(std::numeric_limits<qint64>::max()) << qint64(7);
        // The text has 90 + 10 = 100 characters, so the cut at 80 leaves only x. The vote is
        // unaffected because it comes from the exact label.
        const QString hundred = QString(u'x').repeated(90) + u"MASK_ON123"_qs;
        QTest::newRow("raw cut to 80 characters")
            << ("{\"vote\":\"MASK_ON\",\"raw_model_text\":\"" + hundred.toUtf8() + "\"}") << on << 0.85
            << hundred.left(80) << qint64(-1) << qint64(-1);
        // Only the start of a huge raw text is read for a label.
        const QByteArray huge =
            QByteArray(Text::cutWindowUnits, 'x') + " MASK_OFF " + QByteArray(1 << 19, 'y');
        // The filler takes up the whole window, so MASK_OFF behind it is never seen, and "mask
        // off" is no label either. What remains is uncertain.
        QTest::newRow("huge raw text, label beyond the window")
            << ("{\"vote\":\"mask off\",\"raw_model_text\":\"" + huge + "\"}") << unsure << 0.35
            << QString(u'x').repeated(80) << qint64(-1) << qint64(-1);
        // The vote is no exact label and there is no raw model text, so the vote text itself is
        // searched and the MASK_OFF at its start decides. Raw keeps those 8 characters and 72 of
        // the y, 80 in all.
        QTest::newRow("huge vote text")
            << ("{\"vote\":\"MASK_OFF" + QByteArray(1 << 19, 'y') + "\"}") << off << 0.85
            << u"MASK_OFF"_qs + QString(u'y').repeated(72) << qint64(-1) << qint64(-1);
    }
    void classifyAnswer() {
        QFETCH(QByteArray, answer);
        QFETCH(int, vote);
        QFETCH(double, confidence);
        QFETCH(QString, raw);
        QFETCH(qint64, promptTokens);
        QFETCH(qint64, completionTokens);
        scriptFirstCall(answer);
        const auto outcome = classify();
        QVERIFY(outcome.value);
        QCOMPARE(int(outcome.value->vote), vote);
        QCOMPARE(outcome.value->confidence, confidence);
        QCOMPARE(outcome.value->raw, raw);
        QCOMPARE(outcome.value->promptTokens, promptTokens);
        QCOMPARE(outcome.value->completionTokens, completionTokens);
        QCOMPARE(outcome.value->quota, std::nullopt);
        QCOMPARE(outcome.value->sleepDay, std::nullopt);
    }

    // A quota count may come as text, so "47" is read as 47, unlike the token counts above. The
    // blank sleep day inside the quota counts as missing and is filled from the answer's own.
    void classifyAnswerCarriesQuotaAndSleepDay() {
        scriptFirstCall("{\"vote\":\"MASK_ON\",\"sleep_day\":\"2026-12-15\","
                        "\"quota\":{\"used\":3,\"limit\":50,\"remaining\":\"47\",\"sleep_day\":\" \"}}");
        const auto outcome = classify();
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->quota,
                 std::optional<GatewayQuota>(GatewayQuota{3, 50, 47, u"2026-12-15"_qs}));
        QCOMPARE(outcome.value->sleepDay, std::optional<QString>(u"2026-12-15"_qs));
    }

    // Both calls pass an empty picture, so the first result shows that the switch is checked
    // before the picture. The dictionary is read at each call, not when the client is built: the
    // same client is off, then on again. The word is matched without regard to case and blanks.
    void switchedOffOrEmptyStillMakesNoExchange() {
        m_info->set(QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral(" Off "));
        const auto off = test::runTask(m_client->classify({}, u"d"_qs, u"v"_qs));
        QCOMPARE(relayErrorOf(off).kind(), RelayError::Kind::disabled);
        QCOMPARE(relayErrorOf(off).errorDescription(), u"官方中转已关闭"_qs);

        m_info->set(QStringLiteral("TIRRA_RELAY_BASE"), QStringLiteral("https://relay.test"));
        const auto empty = test::runTask(m_client->classify({}, u"d"_qs, u"v"_qs));
        QCOMPARE(relayErrorOf(empty).kind(), RelayError::Kind::emptyImage);
        QCOMPARE(relayErrorOf(empty).errorDescription(), u"这一张是空的"_qs);
        QVERIFY(m_transport->requests().empty());
    }

    // A still that cannot be decoded cannot be scaled either, so its bytes go out unchanged. The
    // fields beside them have the same values as for a re-encoded picture.
    void undecodableStillIsSentAsItCame() {
        scriptFirstCall();
        QVERIFY(classify("not a picture").value);
        const QJsonObject image = bodyOf(m_transport->requests().back()).value(u"image").toObject();
        QCOMPARE(QByteArray::fromBase64(image.value(u"data").toString().toLatin1()),
                 QByteArray("not a picture"));
        QCOMPARE(image.value(u"max_side").toInteger(), 640);
        QCOMPARE(image.value(u"jpeg_quality").toInteger(), 55);
        QCOMPARE(image.value(u"exif_stripped"), QJsonValue(true));
    }

    // Answers are chosen by path here, because the order of requests from two calls does not fit a
    // simple queue. The token number is given when a request goes out, not when its answer is
    // released, so tok-2 can arrive before tok-1.
    void overlappingCallsEachFetchTheirOwnToken() {
        int tokens = 0;
        m_transport->setHandler([&tokens](const HttpRequest& request) {
            const QString path = request.url.path();
            if (path.endsWith(u"/config"))
                return HttpResult{200, configOk, std::nullopt};
            if (path.endsWith(u"/auth/device"))
                return HttpResult{200, "{\"access_token\":\"tok-" + QByteArray::number(++tokens) + "\"}",
                                  std::nullopt};
            return HttpResult{200, voteOn, std::nullopt};
        });
        m_transport->setHold(true);
        auto first = test::startTask(m_client->classify(m_still, u"dev"_qs, u"v"_qs));
        auto second = test::startTask(m_client->classify(m_still, u"dev"_qs, u"v"_qs));
        // Neither waits for the other: both ask for the configuration while no pepper is stored.
        QCOMPARE(m_transport->heldCount(), std::size_t(2));

        // The index counts the answers held at that moment, so it shifts with every release.
        // Draining the events lets the resumed call send its next request, which joins the end.
        // The held list goes: config 1, config 2; config 2, token 1; token 1, token 2; token 1,
        // classify 2; classify 2, classify 1.
        m_transport->release(0); // first's configuration → first asks for tok-1
        FakeScheduler::drainEvents();
        m_transport->release(0); // second's configuration → second asks for tok-2
        FakeScheduler::drainEvents();
        QCOMPARE(m_transport->heldCount(), std::size_t(2));
        m_transport->release(1); // tok-2 arrives first → second classifies with it
        FakeScheduler::drainEvents();
        m_transport->release(0); // then tok-1 → first classifies with it; tok-1 is stored last
        FakeScheduler::drainEvents();
        while (m_transport->heldCount() > 0) {
            m_transport->release(0);
            FakeScheduler::drainEvents();
        }
        QTRY_VERIFY(first->done && second->done);
        QVERIFY(first->value && second->value);

        const auto& requests = m_transport->requests();
        QCOMPARE(m_transport->requestLines(),
                 QStringList({u"GET /api/v1/config"_qs, u"GET /api/v1/config"_qs,
                              u"POST /api/v1/auth/device"_qs, u"POST /api/v1/auth/device"_qs,
                              u"POST /api/v1/classify"_qs, u"POST /api/v1/classify"_qs}));
        QCOMPARE(FakeHttpTransport::header(requests[4], "Authorization"), QByteArray("Bearer tok-2"));
        QCOMPARE(FakeHttpTransport::header(requests[5], "Authorization"), QByteArray("Bearer tok-1"));

        // The stored token is the one whose exchange finished last.
        m_transport->setHold(false);
        // This call names another device than the two before and is still given the stored token:
        // the client keeps one token, not one for each device id. The handler is still set, so no
        // answer has to be queued.
        QVERIFY(classify().value);
        QCOMPARE(m_transport->requestLines().size(), 7);
        QCOMPARE(FakeHttpTransport::header(requests.back(), "Authorization"), QByteArray("Bearer tok-1"));
    }

    void unauthorizedInOneCallClearsAFreshTokenOfAnother() {
        // Starts at 1 because tok-1 comes from the queued answers, which are used before the
        // handler; the handler's first token is then tok-2. The handler has no answer for the
        // configuration, so a call that asked for it again would fail.
        int tokens = 1;
        m_transport->setHandler([&tokens](const HttpRequest& request) {
            const QString path = request.url.path();
            if (path.endsWith(u"/auth/device"))
                return HttpResult{200, "{\"access_token\":\"tok-" + QByteArray::number(++tokens) + "\"}",
                                  std::nullopt};
            if (FakeHttpTransport::header(request, "Authorization") == "Bearer tok-1")
                return HttpResult{401, "{}", std::nullopt};
            return HttpResult{200, voteOn, std::nullopt};
        });
        m_transport->enqueue(200, configOk);
        m_transport->enqueue(200, "{\"access_token\":\"tok-1\"}");
        m_transport->enqueue(200, voteOn);
        QVERIFY(classify().value); // tok-1 stored

        m_transport->setHold(true);
        auto a = test::startTask(m_client->classify(m_still, u"dev"_qs, u"v"_qs));
        auto b = test::startTask(m_client->classify(m_still, u"dev"_qs, u"v"_qs));
        QCOMPARE(m_transport->heldCount(), std::size_t(2)); // both classify with tok-1
        m_transport->release(0);                            // a: 401 → a fetches tok-2
        FakeScheduler::drainEvents();
        // Held at this point are b's classify and a's token request, so index 1 is a's. Letting it
        // through first stores tok-2 before b learns of its 401, which is the order this test is
        // about.
        m_transport->release(1); // tok-2 stored; a classifies with it
        FakeScheduler::drainEvents();
        m_transport->release(0); // b: 401 → b clears the stored tok-2 and fetches its own
        FakeScheduler::drainEvents();

        // A call now finds no token, although a's fresh one was stored a moment ago.
        auto c = test::startTask(m_client->classify(m_still, u"dev"_qs, u"v"_qs));
        // Had c found tok-2, its classify request would be the last line. A 401 clears whatever
        // token is stored at that time, even if the refused request carried an older one.
        QCOMPARE(m_transport->requestLines().last(), u"POST /api/v1/auth/device"_qs);
        while (m_transport->heldCount() > 0) {
            m_transport->release(0);
            FakeScheduler::drainEvents();
        }
        QTRY_VERIFY(a->done && b->done && c->done);
        QVERIFY(a->value && b->value && c->value);
        // No configuration exchange after the first: the pepper stays through every 401.
        QCOMPARE(m_transport->requestLines().count(u"GET /api/v1/config"_qs), 1);
    }

    // All slashes at the end of the base are dropped and the path may come with or without one in
    // front. A path, port or percent-encoding in the base stays as it is.
    void endpointJoinsWithOneSlash_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"https://r.test"_qs << u"/v1/config"_qs << u"https://r.test/v1/config"_qs;
        QTest::newRow("slashes at the end")
            << u"https://r.test///"_qs << u"v1/config"_qs << u"https://r.test/v1/config"_qs;
        QTest::newRow("base with a path")
            << u"https://r.test/relay/"_qs << u"/v1/classify"_qs << u"https://r.test/relay/v1/classify"_qs;
        QTest::newRow("port kept") << u"http://127.0.0.1:8080"_qs << u"v1/x"_qs
                                   << u"http://127.0.0.1:8080/v1/x"_qs;
        QTest::newRow("encoded path kept encoded") << u"https://r.test/my%20relay/"_qs << u"/v1/config"_qs
                                                   << u"https://r.test/my%20relay/v1/config"_qs;
    }
    void endpointJoinsWithOneSlash() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The fully encoded form is compared because the default form of toString() may show %20
        // as a blank and hide a change in the encoding.
        QCOMPARE(TirraRelayClient::endpoint(QUrl(base), path).toString(QUrl::FullyEncoded), expected);
    }

    // A vendor identifier is returned as given. Without one, an id is made once, stored under
    // tirra.relay.device and returned by every later call, so the relay keeps seeing the same
    // device.
    void deviceStamp() {
        MemoryPreferences preferences;
        QCOMPARE(DeviceStamp::current(preferences, u"ABCD-VENDOR"_qs), u"ABCD-VENDOR"_qs);
        QVERIFY(preferences.keys().isEmpty()); // a vendor identifier is never stored

        const QString made = DeviceStamp::current(preferences, std::nullopt);
        QCOMPARE(made.size(), 36);
        QCOMPARE(made, made.toUpper());
        QCOMPARE(preferences.stringValue(u"tirra.relay.device"_qs), std::optional<QString>(made));
        QCOMPARE(DeviceStamp::current(preferences), made);
        QCOMPARE(DeviceStamp::current(preferences, u""_qs),
                 made); // an empty vendor identifier counts as none

        // An empty stored value is not handed out as an id. A new one is made, and it differs from
        // the first.
        preferences.setString(u"tirra.relay.device"_qs, QString());
        const QString remade = DeviceStamp::current(preferences);
        QVERIFY(!remade.isEmpty() && remade != made);
    }

    // A round holds its preference writes until it ends; the id it makes for its relay call is sent in
    // that call, so it is written when it is made, not when the round ends.
    void deviceStampIsWrittenWhenMadeInsideAHold() {
        test::CountingPreferences preferences;
        // The hold needs a name so that it lasts until the end of the test. Both counts are thus
        // taken while it is still open, and the 1 cannot come from writes let through at its end.
        const PreferencesHold round(preferences);
        const QString made = DeviceStamp::current(preferences, std::nullopt);
        QCOMPARE(preferences.writes, 1);
        QCOMPARE(DeviceStamp::current(preferences, std::nullopt), made);
        QCOMPARE(preferences.writes, 1); // a stored id is only read
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included here, after the definition.
SOMVALE_TEST(TestRelayClient)
#include "test_relay_client.moc"
