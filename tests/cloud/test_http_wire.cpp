/*
 * Exercises NetworkHttpTransport over real loopback sockets, and TirraRelayClient on top of it. A
 * test queues replies or sets a handler on the LoopbackHttpServer, sends a request, and compares
 * both the result and what the server saw: requests, bytes streamed, connections closed. Transport
 * trouble arrives as a failure inside the HttpResult, while the relay client turns it into a
 * thrown RelayError. The scheduler, transport and server are members rebuilt before each test run,
 * so the server's counters start afresh and exact counts can be compared.
 */
#include "cloud/network_http_transport.h"
#include "cloud/tirra_relay_client.h"
#include "platform/files/info_dictionary.h"
#include "platform/tasks/scheduler.h"
#include "support/loopback_http_server.h"
#include "support/test_jpeg.h"
#include "support/test_registry.h"
#include "task_outcome.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTest>

using namespace somvale;
using somvale::test::LoopbackHttpServer;
using somvale::test::LoopbackReply;
using somvale::test::LoopbackRequest;

namespace {

// The most resident memory the process has held since the last reset (or since it started, where the
// kernel does not let the peak be reset), in bytes.
qint64 peakResidentBytes() {
    // Where /proc cannot be read, this and residentBytes() both return -1, so the growth computed
    // from them is 0.
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line looks like "VmHWM:   2048 kB". Dropping the 6 characters of the label and trimming
    // leaves "2048 kB"; the first word times 1024 gives 2097152 bytes.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The second number in statm is the resident size in pages, taken here as 4096 bytes each: 500
// pages give 2048000 bytes.
qint64 residentBytes() {
    QFile statm(u"/proc/self/statm"_qs);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// Writing 5 to clear_refs makes Linux set VmHWM back to the present resident size. If the file
// cannot be opened the old peak stays, which can make the measured growth larger but not smaller.
void resetPeakResident() {
    QFile clear(u"/proc/self/clear_refs"_qs);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

// The real transport against a scripted server on 127.0.0.1, in real time.
class TestHttpWire : public QObject {
    Q_OBJECT

    std::unique_ptr<SystemScheduler> m_scheduler;
    // Built on *m_scheduler, hence created after it in init() and released before it in cleanup().
    std::unique_ptr<NetworkHttpTransport> m_transport;
    std::unique_ptr<LoopbackHttpServer> m_server;

    // Runs the exchange to its end before returning. The outcome has two levels: value is set when
    // the task gave a result, and value->failure tells whether that result is a transport failure.
    // Tests check value first because QVERIFY leaves the test function when it fails, which keeps
    // the later dereferences valid.
    test::TaskOutcome<HttpResult> send(HttpRequest request) {
        return test::runTask(m_transport->send(std::move(request)));
    }
    // Five seconds suit ordinary exchanges. Tests of the time-out itself pass 300 ms, and those
    // with large bodies pass 20 or 30 seconds so that a slow machine does not turn the expected
    // failure into a time-out.
    static HttpRequest request(const QUrl& url, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        HttpRequest r;
        r.url = url;
        r.timeout = timeout;
        return r;
    }

private Q_SLOTS:
    // A proxy configured on the machine must not come between the transport and the loopback
    // server. init() sets the same on the transport itself.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    // QtTest calls this before every data row too, not once per test function, so rows do not
    // share queued replies, connections or counters.
    void init() {
        m_scheduler = std::make_unique<SystemScheduler>();
        m_transport = std::make_unique<NetworkHttpTransport>(*m_scheduler);
        m_transport->setProxy(QNetworkProxy::NoProxy);
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
    }
    // The transport goes first, while the server and the scheduler it was built on still exist.
    // The short wait then lets pending events and deferred deletions run, so they do not spill
    // into the next row.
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
        // Looping over the received headers on the outside keeps the order of the wire. Names are
        // compared without case, and the wanted spelling is recorded, so a change of case by Qt
        // does no harm, while a wrong value, a missing header or one sent twice breaks the
        // comparison.
        for (const auto& header : got.headers)
            for (const auto& wanted : r.headers)
                if (header.first.compare(wanted.first, Qt::CaseInsensitive) == 0)
                    ours.append({wanted.first, header.second});
        QCOMPARE(ours, r.headers);
        // The request does not set a Content-Length itself; the right one has to be added on the
        // way out.
        QCOMPARE(got.header("Content-Length"), QByteArray::number(r.body.size()));
    }

    // Qt reports a 4xx status as a reply error, but here it must not become a failure: the caller
    // needs the status and the body, for instance to read the error code.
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

    // A handler is used rather than one queued reply so that the connection is closed on every
    // request, should Qt send the request again on a new connection.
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
        // The cap is inclusive, so the rows sit right on both sides of it, with and without a
        // declared length.
        QTest::newRow("exactly the cap, declared") << cap << true << false;
        QTest::newRow("just under the cap, undeclared") << cap - 1 << false << false;
        QTest::newRow("one byte over, declared") << cap + 1 << true << false;
        QTest::newRow("one byte over, undeclared") << cap + 1 << false << false;
        // With the connection held open the end of the reply cannot settle the matter; the failure
        // has to come from the declared length or from the bytes counted so far.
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
        // The long time-out makes sure that a failure here comes from the size, which the timedOut
        // check below confirms.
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
        // An oversized reply leaves no partial body behind that a caller could take for the
        // answer.
        QVERIFY(outcome.value->body.isEmpty());
    }

    // A body that never ends, chunked or ended only by a close that never comes, is counted as it
    // arrives and cut at the cap: a transport failure long before the time-out, the server sees the
    // connection closed, and the process holds little more memory than before.
    void endlessBodyIsCutAtTheCap_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("chunked");
        QTest::newRow("chunked") << 200 << true;
        QTest::newRow("ended by close") << 200 << false;
        QTest::newRow("chunked 500") << 500 << true;
    }
    // The 500 row shows that an error status gets no exemption from the cap, although error bodies
    // are otherwise handed to the caller.
    void endlessBodyIsCutAtTheCap() {
        QFETCH(int, status);
        QFETCH(bool, chunked);
        LoopbackReply reply = LoopbackReply::endlessBody(chunked);
        reply.status = status;
        m_server->enqueue(reply);
        // Lets leftover events settle before the baseline is taken. The baseline must come before
        // the exchange and the peak be reset right after it, so that the later peak covers this
        // exchange rather than an earlier test.
        QTest::qWait(0);
        const qint64 before = residentBytes();
        resetPeakResident();
        const auto outcome = send(request(m_server->url(u"/v1/classify"_qs), std::chrono::seconds(30)));
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->failure);
        QVERIFY(!outcome.value->failure->timedOut);
        QCOMPARE(outcome.value->failure->message, u"The reply is larger than 1 MiB."_qs);
        // The client's failure comes first; the server notices the closed connection later through
        // the event loop, so the counters are read after waiting for the stream to end.
        QVERIFY(QTest::qWaitFor([&] { return m_server->streamsEnded() > 0; }));
        // One stream closed by the client and none at the server's own limit: the cut came from
        // the transport and not from the sender giving up.
        QCOMPARE(m_server->streamsClosedByClient(), 1);
        QCOMPARE(m_server->streamsAtLimit(), 0);
        // The cap plus what the sockets' buffers hold on the way.
        constexpr qint64 mib = qint64(1) << 20;
        QVERIFY2(m_server->streamedBytes() < 16 * mib, QByteArray::number(m_server->streamedBytes()));
        const qint64 growth = peakResidentBytes() - before;
        // The server is an object in this same process, so what it holds for sending counts as
        // well; 32 MiB leaves room for both ends but not for a body that is gathered without
        // bound.
        QVERIFY2(growth < 32 * mib, QByteArray::number(growth));
    }

    // A caller that stops waiting ends the exchange at once: the server, still sending a body below
    // the cap, sees the connection closed and sends no more.
    void timedOutExchangeStopsTheSender_data() {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("chunked") << true;
        QTest::newRow("ended by close") << false;
    }
    void timedOutExchangeStopsTheSender() {
        QFETCH(bool, chunked);
        LoopbackReply reply = LoopbackReply::endlessBody(chunked);
        // With a pause of 50 ms, about six pieces fit into the 300 ms time-out, which keeps the
        // body well below the cap. The time-out is then what ends the exchange.
        reply.streamPause = std::chrono::milliseconds(50);
        m_server->enqueue(reply);
        const auto outcome = send(request(m_server->url(u"/v1/classify"_qs), std::chrono::milliseconds(300)));
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->failure);
        QVERIFY(outcome.value->failure->timedOut);
        QVERIFY(QTest::qWaitFor([&] { return m_server->streamsEnded() > 0; }));
        QCOMPARE(m_server->streamsClosedByClient(), 1);
        // The count is noted once the stream has ended and compared again 200 ms later. That is
        // four pauses long, enough for a sender that was still running to show more bytes.
        const qint64 sent = m_server->streamedBytes();
        QVERIFY2(sent < NetworkHttpTransport::maxReplyBytes, QByteArray::number(sent));
        QTest::qWait(200);
        QCOMPARE(m_server->streamedBytes(), sent);
    }

    // A caller that has gone (its night ended) cuts the exchange at once, whether the server holds its
    // answer or is still sending it: a transport failure that is no time-out (the time-out is far off),
    // and the server sees the connection closed. A request cancelled before it is sent never leaves.
    void cancelledExchangeIsCutAtOnce_data() {
        QTest::addColumn<QString>("server");
        QTest::newRow("holds its answer") << u"silent"_qs;
        QTest::newRow("streams chunks slowly") << u"chunked"_qs;
        QTest::newRow("streams until it closes") << u"close"_qs;
        QTest::newRow("cancelled before sending") << u"before"_qs;
    }
    void cancelledExchangeIsCutAtOnce() {
        QFETCH(QString, server);
        // The "silent" and "before" rows both get the silent reply; in the second it stays unused,
        // since no request may reach the server.
        const bool streams = server == u"chunked" || server == u"close";
        LoopbackReply reply =
            streams ? LoopbackReply::endlessBody(server == u"chunked") : LoopbackReply::silent();
        reply.streamPause = std::chrono::milliseconds(50);
        m_server->enqueue(reply);
        // The time-out of 8 seconds is longer than the 5 seconds qWaitFor waits by default. A
        // cancel without effect therefore fails the wait for done instead of being hidden by the
        // time-out.
        HttpRequest r = request(m_server->url(u"/v1/classify"_qs), std::chrono::seconds(8));
        // The request carries a copy of the token, and cancelling this one must reach it, so the
        // copies share one state.
        const CancelToken cancel;
        r.cancel = cancel;
        if (server == u"before")
            cancel.cancel();
        // Started rather than run to its end, because the test has to cancel while the exchange is
        // under way.
        const auto outcome = test::startTask(m_transport->send(std::move(r)));
        if (server != u"before") {
            // Cancelling waits until the server has the request and, for streams, until body bytes
            // have gone out. Otherwise the cancel could come before the connection and test the
            // same thing as the "before" row.
            QVERIFY(QTest::qWaitFor([&] { return !m_server->requests().empty(); }));
            if (streams)
                QVERIFY(QTest::qWaitFor([&] { return m_server->streamedBytes() > 0; }));
            QVERIFY(!outcome->done);
            cancel.cancel();
        }
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }));
        QVERIFY(outcome->value);
        QVERIFY(outcome->value->failure);
        QVERIFY(!outcome->value->failure->timedOut);
        QCOMPARE(outcome->value->failure->message, u"The request was cancelled."_qs);
        // The extra 100 ms gives a late connection time to show up; the count of 0 means that not
        // even a connection was opened.
        if (server == u"before") {
            QTest::qWait(100);
            QCOMPARE(m_server->connectionCount(), 0);
        } else if (streams) {
            QVERIFY(QTest::qWaitFor([&] { return m_server->streamsEnded() > 0; }));
            QCOMPARE(m_server->streamsClosedByClient(), 1);
        } else {
            // A silent reply is not a stream, so its closing is seen in a counter of its own.
            QVERIFY(QTest::qWaitFor([&] { return m_server->silentClosedByClient() > 0; }));
        }
    }

    // Only a whole answer is an answer: a reply cut by a reset, or shorter than its declared length,
    // is a transport failure whatever its status and whatever its bytes so far parse as. Whole error
    // answers keep their status and body.
    void cutReplyIsATransportFailure_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("missing"); // bytes declared beyond the body; -1: no Content-Length
        QTest::addColumn<bool>("chunked");  // also declaring a Content-Length when missing is not -1
        QTest::addColumn<bool>("deflated"); // sent compressed, "Content-Encoding: deflate"
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("whole");
        const QByteArray vote = "{\"vote\":\"MASK_OFF\"}";
        QTest::newRow("reset after the headers")
            << 200 << QByteArray() << 100 << false << false << true << false;
        // The bytes that arrive are a complete JSON vote although 40 more were declared. The row
        // guards against judging a reply by whether its body parses.
        QTest::newRow("reset mid-body, JSON prefix") << 200 << vote << 40 << false << false << true << false;
        QTest::newRow("short body, then close") << 200 << vote << 40 << false << false << false << false;
        QTest::newRow("chunked, reset before the last chunk")
            << 200 << vote << -1 << true << false << true << false;
        // Qt takes the chunks as the whole body and reads no further: only the declared length tells.
        QTest::newRow("chunked, all chunks, short of its Content-Length, then close")
            << 200 << vote << 40 << true << false << false << false;
        // Qt drops the length of a body it decompresses itself, and then takes the close as its end.
        QTest::newRow("compressed, short of its Content-Length, then close")
            << 200 << vote << 40 << false << true << false << false;
        QTest::newRow("500 reset mid-body")
            << 500 << QByteArray("{\"error\":") << 40 << false << false << true << false;
        QTest::newRow("404 short body") << 404 << QByteArray("not") << 10 << false << false << false << false;
        QTest::newRow("full body") << 200 << vote << 0 << false << false << false << true;
        QTest::newRow("full chunked body") << 200 << vote << -1 << true << false << false << true;
        QTest::newRow("full chunked body, its Content-Length too")
            << 200 << vote << 0 << true << false << false << true;
        // With neither a declared length nor chunks, the close is the regular end of the body, so
        // nothing marks this reply as cut and it has to be accepted.
        QTest::newRow("body ended by close") << 200 << vote << -1 << false << false << false << true;
        QTest::newRow("500 with full body")
            << 500 << QByteArray("{\"error\":{\"code\":\"x\"}}") << 0 << false << false << false << true;
        QTest::newRow("401 with full body")
            << 401 << QByteArray("{}") << 0 << false << false << false << true;
        QTest::newRow("404 with full body")
            << 404 << QByteArray("not here") << 0 << false << false << false << true;
    }
    void cutReplyIsATransportFailure() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, missing);
        QFETCH(bool, chunked);
        QFETCH(bool, deflated);
        QFETCH(bool, reset);
        QFETCH(bool, whole);
        // qCompress puts the length in front of a zlib stream, which is what HTTP's "deflate" is.
        const QByteArray sent = deflated ? qCompress(body).mid(4) : body;
        LoopbackReply reply = LoopbackReply::json(status, sent);
        reply.chunked = chunked;
        // With the 19-byte vote sent plain, missing = 40 declares 59 bytes, 0 declares the true
        // 19, and -1 declares nothing. For the compressed row the sum starts from the compressed
        // size, since Content-Length counts the bytes on the wire.
        reply.declareLength = missing >= 0;
        if (missing > 0)
            reply.declaredLength = sent.size() + missing;
        // For chunked replies the Content-Length is added by hand as an ordinary header, which
        // lets both framings appear in one reply.
        if (chunked && missing >= 0)
            reply.headers.append(std::pair<QByteArray, QByteArray>(
                "Content-Length", QByteArray::number(sent.size() + missing)));
        if (deflated)
            reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "deflate"));
        reply.resetAfterBody = reset;
        m_server->enqueue(reply);
        const auto outcome = send(request(m_server->url(u"/v1/classify"_qs)));
        QVERIFY(outcome.value);
        if (!whole) {
            // If a cut reply gets through as an answer, the message shows the body that was
            // accepted.
            QVERIFY2(outcome.value->failure, outcome.value->body.constData());
            QVERIFY(!outcome.value->failure->timedOut);
            QVERIFY(!outcome.value->failure->message.isEmpty());
            // No partial bytes are handed on, so a vote that happens to be complete cannot be used
            // by mistake.
            QVERIFY(outcome.value->body.isEmpty());
            return;
        }
        // The conditional keeps the message from being read out of an empty optional, as the text
        // may be evaluated even when the check passes.
        QVERIFY2(!outcome.value->failure,
                 qPrintable(outcome.value->failure ? outcome.value->failure->message : QString()));
        QCOMPARE(outcome.value->status, status);
        QCOMPARE(outcome.value->body, body);
    }

    // An origin includes the port, so a second server on the same machine is already a different
    // one. The request carries a bearer token, which following the redirect could deliver to that
    // other server.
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
        // Waits a little so that a request sent late to the other server would still be counted.
        QTest::qWait(50);
        QCOMPARE(elsewhere.requests().size(), std::size_t(0));
        // The redirect itself is the answer, which the caller judges as a failed status.
        QVERIFY(!outcome.value->failure);
        QCOMPARE(outcome.value->status, 302);
        QVERIFY(!outcome.value->body.contains("stolen"));
    }

    // Queued replies are served in order: the redirect answers the first request, the JSON the one
    // to /moved. The status seen by the caller is that of the last answer, 200 and not 307.
    void sameOriginRedirectIsFollowed() {
        m_server->enqueue(LoopbackReply::redirect(307, m_server->url(u"/moved"_qs)));
        m_server->enqueue(LoopbackReply::json(200, "{\"here\":1}"));
        const auto outcome = send(request(m_server->url(u"/v1/config"_qs)));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->status, 200);
        QCOMPARE(m_server->requests().size(), std::size_t(2));
        QCOMPARE(m_server->requests().back().target, QByteArray("/moved"));
    }

    // Qt's network access can read file: URLs by itself, so the refusal must come from the
    // transport. The empty body shows that no file content came through.
    void onlyHttpAndHttpsAreSent() {
        const auto outcome = send(request(QUrl(u"file:///etc/passwd"_qs)));
        QVERIFY(outcome.value);
        QVERIFY(outcome.value->failure);
        QVERIFY(outcome.value->body.isEmpty());
    }

    // Follows one classification through config, device token and classify. The handler gives a
    // vote just for the token it issued, and anything else gets 401, so a maskOff result shows
    // that the token was carried from the second request to the third.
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
        // A slash is added to the base address here, while the next test leaves it off. The
        // handler compares whole targets, so a doubled slash such as "//v1/config" would end in a
        // 401.
        info.set(u"TIRRA_RELAY_BASE"_qs, m_server->url().toString() + u"/"_qs);
        TirraRelayClient client(*m_transport, info, *m_scheduler);
        const QByteArray jpeg = test::solidJpeg(800, 600, Qt::darkGray);

        const auto outcome = test::runTask(client.classify(jpeg, u"device"_qs, u"1.0 (1)"_qs));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->vote, FrameVote::maskOff);
        QCOMPARE(outcome.value->quota,
                 std::optional<GatewayQuota>(GatewayQuota{1, 50, 49, u"2026-12-15"_qs}));
        // One request each for config, token and classify, in that order; the indexes below depend
        // on it.
        QCOMPARE(m_server->requests().size(), std::size_t(3));
        QCOMPARE(m_server->requests()[0].method, QByteArray("GET"));
        // The first request is a GET without a body, so it must not announce a content type.
        QVERIFY(!m_server->requests()[0].hasHeader("Content-Type"));
        QCOMPARE(m_server->requests()[2].header("X-Tirra-Client"), QByteArray("ios"));
    }

    // The relay client sees a cut answer as the transport failure it is, not as a vote.
    void cutClassifyAnswerIsARelayTransportFailure() {
        m_server->setHandler([](const LoopbackRequest& request) {
            if (request.target == "/v1/config")
                return LoopbackReply::json(200, "{\"pepper_hint\":\"p\"}");
            if (request.target == "/v1/auth/device")
                return LoopbackReply::json(200, "{\"access_token\":\"tok-w\",\"expires_in\":600}");
            // Reached by any target other than the first two, here the classify call. The body is
            // a complete 19-byte vote, but 59 bytes are declared and the connection is reset, so
            // accepting what arrived would give a believable maskOff.
            LoopbackReply cut = LoopbackReply::json(200, "{\"vote\":\"MASK_OFF\"}");
            cut.declaredLength = cut.body.size() + 40;
            cut.resetAfterBody = true;
            return cut;
        });
        MapInfoDictionary info;
        info.set(u"TIRRA_RELAY_BASE"_qs, m_server->url().toString());
        TirraRelayClient client(*m_transport, info, *m_scheduler);

        const auto outcome = test::runTask(
            client.classify(test::solidJpeg(64, 48, Qt::darkGray), u"device"_qs, u"1.0 (1)"_qs));
        // The task has finished without a value, meaning that it ended by an exception. The plain
        // transport, by contrast, returns a result with failure set.
        QVERIFY(outcome.done);
        QVERIFY(!outcome.value);
        const auto error = outcome.errorAs<RelayError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), RelayError::Kind::transport);
        QVERIFY(!error->transportMessage().isEmpty());
        // Still three requests: the client does not repeat the classify call after the cut answer.
        QCOMPARE(m_server->requests().size(), std::size_t(3));
    }
};

SOMVALE_TEST(TestHttpWire)
#include "test_http_wire.moc"
