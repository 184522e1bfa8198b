#include "cloud/network_http_transport.h"
#include "cloud/tirra_relay_client.h"
#include "platform/info_dictionary.h"
#include "platform/scheduler.h"
#include "support/loopback_http_server.h"
#include "support/test_jpeg.h"
#include "support/test_registry.h"
#include "task_outcome.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTest>

using namespace somvale;
using somvale::test::LoopbackHttpServer;
using somvale::test::LoopbackReply;
using somvale::test::LoopbackRequest;

// The real transport against a scripted server on 127.0.0.1, in real time.
class TestHttpWire : public QObject {
    Q_OBJECT

    std::unique_ptr<SystemScheduler> m_scheduler;
    std::unique_ptr<NetworkHttpTransport> m_transport;
    std::unique_ptr<LoopbackHttpServer> m_server;

    test::TaskOutcome<HttpResult> send(HttpRequest request) {
        return test::runTask(m_transport->send(std::move(request)));
    }
    static HttpRequest request(const QUrl& url, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        HttpRequest r;
        r.url = url;
        r.timeout = timeout;
        return r;
    }

private Q_SLOTS:
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    void init() {
        m_scheduler = std::make_unique<SystemScheduler>();
        m_transport = std::make_unique<NetworkHttpTransport>(*m_scheduler);
        m_transport->setProxy(QNetworkProxy::NoProxy);
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
    }
    void cleanup() {
        m_transport.reset();
        m_server.reset();
        m_scheduler.reset();
        QTest::qWait(0);
    }

    void exactHeadersAndBodyOnTheWire() {
        m_server->enqueue(LoopbackReply::json(200, "{\"ok\":true}"));
        HttpRequest r = request(m_server->url(u"/relay/v1/classify?x=1"_qs));
        r.method = "POST";
        r.headers = {{"Accept", "application/json"},     {"X-Tirra-Client", "ios"},
                     {"X-Tirra-App-Version", "1.2 (7)"}, {"X-Tirra-Contract", "1"},
                     {"Authorization", "Bearer tok-1"},  {"Content-Type", "application/json; charset=utf-8"}};
        r.body = "{\"schema\":\"tirra.classify.v1\"}";
        const auto outcome = send(r);
        QVERIFY(outcome.value);
        QVERIFY(!outcome.value->failure);
        QCOMPARE(outcome.value->status, 200);
        QCOMPARE(outcome.value->body, QByteArray("{\"ok\":true}"));

        QCOMPARE(m_server->requests().size(), std::size_t(1));
        const LoopbackRequest& got = m_server->requests().front();
        QCOMPARE(got.method, QByteArray("POST"));
        QCOMPARE(got.target, QByteArray("/relay/v1/classify?x=1"));
        QCOMPARE(got.body, r.body);
        // Ours arrive in the order set, with their values; Qt's own headers may sit around them.
        QList<std::pair<QByteArray, QByteArray>> ours;
        for (const auto& header : got.headers)
            for (const auto& wanted : r.headers)
                if (header.first.compare(wanted.first, Qt::CaseInsensitive) == 0)
                    ours.append({wanted.first, header.second});
        QCOMPARE(ours, r.headers);
        QCOMPARE(got.header("Content-Length"), QByteArray::number(r.body.size()));
    }

    void clientErrorKeepsItsBody() {
        m_server->enqueue(LoopbackReply::json(429, "{\"error\":{\"code\":\"quota\"}}"));
        const auto outcome = send(request(m_server->url(u"/v1/config"_qs)));
        QVERIFY(outcome.value);
        QVERIFY(!outcome.value->failure);
        QCOMPARE(outcome.value->status, 429);
        QCOMPARE(outcome.value->body, QByteArray("{\"error\":{\"code\":\"quota\"}}"));
    }

    void silentServerTimesOut() {
        m_server->enqueue(LoopbackReply::silent());
        const auto outcome = send(request(m_server->url(u"/v1/config"_qs), std::chrono::milliseconds(300)));
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->failure);
        QVERIFY(outcome.value->failure->timedOut);
        QCOMPARE(outcome.value->failure->message, u"The request timed out."_qs);
    }

    void connectionClosedWithoutAnswer() {
        m_server->setHandler([](const LoopbackRequest&) { return LoopbackReply::closeWithoutAnswer(); });
        const auto outcome = send(request(m_server->url(u"/v1/config"_qs)));
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->failure);
        QVERIFY(!outcome.value->failure->timedOut);
        QVERIFY(!outcome.value->failure->message.isEmpty());
    }

    // Bodies are read up to 1 MiB; a longer one is a transport failure as soon as it passes that
    // size, whether its length was declared or not, and even while the server is still sending.
    void replySizeIsCapped_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("declareLength");
        QTest::addColumn<bool>("keepOpen");
        constexpr qint64 cap = NetworkHttpTransport::maxReplyBytes;
        QTest::newRow("exactly the cap, declared") << cap << true << false;
        QTest::newRow("just under the cap, undeclared") << cap - 1 << false << false;
        QTest::newRow("one byte over, declared") << cap + 1 << true << false;
        QTest::newRow("one byte over, undeclared") << cap + 1 << false << false;
        QTest::newRow("far over, declared, still sending") << 3 * cap << true << true;
        QTest::newRow("far over, undeclared, still sending") << 3 * cap << false << true;
    }
    void replySizeIsCapped() {
        QFETCH(qint64, size);
        QFETCH(bool, declareLength);
        QFETCH(bool, keepOpen);
        LoopbackReply reply = LoopbackReply::text(200, QByteArray(size, 'x'));
        reply.declareLength = declareLength;
        reply.keepOpen = keepOpen;
        m_server->enqueue(reply);
        const auto outcome = send(request(m_server->url(u"/v1/config"_qs), std::chrono::seconds(20)));
        QVERIFY(outcome.value);
        if (size <= NetworkHttpTransport::maxReplyBytes) {
            QVERIFY(!outcome.value->failure);
            QCOMPARE(outcome.value->status, 200);
            QCOMPARE(outcome.value->body.size(), size);
            return;
        }
        QVERIFY(outcome.value->failure);
        QVERIFY(!outcome.value->failure->timedOut);
        QCOMPARE(outcome.value->failure->message, u"The reply is larger than 1 MiB."_qs);
        QVERIFY(outcome.value->body.isEmpty());
    }

    void crossOriginRedirectIsNotFollowed() {
        LoopbackHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.setHandler(
            [](const LoopbackRequest&) { return LoopbackReply::json(200, "{\"stolen\":true}"); });
        m_server->enqueue(LoopbackReply::redirect(302, elsewhere.url(u"/collect"_qs)));
        HttpRequest r = request(m_server->url(u"/v1/classify"_qs));
        r.headers = {{"Authorization", "Bearer tok-1"}};
        const auto outcome = send(r);
        QVERIFY(outcome.value);
        QTest::qWait(50);
        QCOMPARE(elsewhere.requests().size(), std::size_t(0));
        // The redirect itself is the answer, which the caller judges as a failed status.
        QVERIFY(!outcome.value->failure);
        QCOMPARE(outcome.value->status, 302);
        QVERIFY(!outcome.value->body.contains("stolen"));
    }

    void sameOriginRedirectIsFollowed() {
        m_server->enqueue(LoopbackReply::redirect(307, m_server->url(u"/moved"_qs)));
        m_server->enqueue(LoopbackReply::json(200, "{\"here\":1}"));
        const auto outcome = send(request(m_server->url(u"/v1/config"_qs)));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->status, 200);
        QCOMPARE(m_server->requests().size(), std::size_t(2));
        QCOMPARE(m_server->requests().back().target, QByteArray("/moved"));
    }

    void onlyHttpAndHttpsAreSent() {
        const auto outcome = send(request(QUrl(u"file:///etc/passwd"_qs)));
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->failure);
        QVERIFY(outcome.value->body.isEmpty());
    }

    void relayExchangeOverTheWire() {
        m_server->setHandler([](const LoopbackRequest& request) {
            if (request.target == "/v1/config")
                return LoopbackReply::json(200, "{\"pepper_hint\":\"p\"}");
            if (request.target == "/v1/auth/device")
                return LoopbackReply::json(200, "{\"access_token\":\"tok-w\",\"expires_in\":600}");
            if (request.target == "/v1/classify" && request.header("Authorization") == "Bearer tok-w")
                return LoopbackReply::json(200, "{\"vote\":\"MASK_OFF\",\"quota\":{\"used\":1,\"limit\":50,"
                                                "\"remaining\":49},\"sleep_day\":\"2026-12-15\"}");
            return LoopbackReply::json(401, "{}");
        });
        MapInfoDictionary info;
        info.set(u"TIRRA_RELAY_BASE"_qs, m_server->url().toString() + u"/"_qs);
        TirraRelayClient client(*m_transport, info, *m_scheduler);
        const QByteArray jpeg = test::solidJpeg(800, 600, Qt::darkGray);

        const auto outcome = test::runTask(client.classify(jpeg, u"device"_qs, u"1.0 (1)"_qs));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->vote, FrameVote::maskOff);
        QCOMPARE(outcome.value->quota,
                 std::optional<GatewayQuota>(GatewayQuota{1, 50, 49, u"2026-12-15"_qs}));
        QCOMPARE(m_server->requests().size(), std::size_t(3));
        QCOMPARE(m_server->requests()[0].method, QByteArray("GET"));
        QVERIFY(!m_server->requests()[0].hasHeader("Content-Type"));
        QCOMPARE(m_server->requests()[2].header("X-Tirra-Client"), QByteArray("ios"));
    }
};

SOMVALE_TEST(TestHttpWire)
#include "test_http_wire.moc"
