/*
 * Labels a still through up to three HTTP exchanges: the configuration for the pepper, a device
 * sign-in for the token, then the classify request. classify() checks the input and decides on a
 * second attempt; classifyOnce() runs one attempt and gets its token from ensureToken(), which in
 * turn asks fetchPepper(). Each exchange goes through send(), and the free functions turn its
 * status and text into values or a RelayError. Token, expiry and pepper are shared by overlapping
 * calls, so any co_await may return to find them changed by another call.
 */
#include "tirra_relay_client.h"

#include "cloud/app_secrets.h"
#include "cloud/gateway_quota_parsing.h"
#include "cloud/image_encode.h"
#include "cloud/json_number.h"
#include "cloud/network_http_transport.h"
#include "core/text.h"
#include "core/text_window.h"
#include "policies/label_parser.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace somvale {

namespace {

// Timeouts are handed out per exchange, not per classify(): a first attempt that needs all three
// exchanges is given 12 + 12 + 20 = 44 seconds in total, and a second attempt starts its own.
constexpr std::chrono::milliseconds shortTimeout = std::chrono::seconds(12);
constexpr std::chrono::milliseconds classifyTimeout = std::chrono::seconds(20);

// Empty text, malformed JSON and a valid document that is an array all give nothing, so callers
// have a single case to handle.
std::optional<QJsonObject> jsonObject(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool isSuccess(std::int64_t status) {
    return status >= 200 && status <= 299;
}

// A non-empty JSON string, used untrimmed (tokens and peppers are opaque).
std::optional<QString> opaqueString(const QJsonObject& object, QLatin1String key) {
    // A missing key reads as an undefined value, which is not a string, so it is refused here
    // along with null and numbers.
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

// The longest transport message kept.
constexpr qsizetype maxMessageCharacters = 160;

// Only the start of a long body can reach the snippet, so only that is cleaned, collapsed and segmented.
QString clip(const QString& text) {
    return Text::prefixCharacters(Text::collapseWhitespace(Text::withoutControls(Text::cutWindow(text))),
                                  160);
}

// A quota without its own sleep day takes the body's.
std::optional<GatewayQuota> quotaWithDay(const GatewayBodyMeta& meta) {
    // Without a quota the result stays empty even when the body names a sleep day; callers pass
    // that day on separately.
    std::optional<GatewayQuota> quota = meta.quota;
    if (quota && quota->sleepDay.isEmpty() && meta.sleepDay)
        quota->sleepDay = *meta.sleepDay;
    return quota;
}

// Status and snippet are filled for every body, the other fields only from a JSON object. A 502
// with an HTML page therefore still gives a usable failure, just without error code, day or quota.
RelayHTTPError httpFailure(std::int64_t status, const QString& text) {
    RelayHTTPError failure;
    failure.status = status;
    failure.snippet = clip(text);
    if (const auto object = jsonObject(text)) {
        const GatewayBodyMeta meta = GatewayQuotaParsing::read(*object);
        failure.errorCode = meta.errorCode;
        failure.sleepDay = meta.sleepDay;
        failure.quota = quotaWithDay(meta);
    }
    return failure;
}

// The JSON object of a 2xx answer; any other status is the relay's HTTP failure, any other body bad JSON.
QJsonObject successObject(std::int64_t status, const QString& text) {
    // The status is judged before the body, so a 429 whose body is not JSON is reported as an HTTP
    // failure and not as bad JSON.
    if (!isSuccess(status))
        throw RelayError::http(httpFailure(status, text));
    const auto object = jsonObject(text);
    if (!object)
        throw RelayError::badJSON();
    return *object;
}

QString requiredOpaqueString(const QJsonObject& object, QLatin1String key) {
    const auto value = opaqueString(object, key);
    if (!value)
        throw RelayError::badJSON();
    return *value;
}

// Only a whole wire label counts, in any case (a text longer than the window never is one).
std::optional<FrameVote> vote(const QString& label) {
    return frameVoteFromRaw(Text::cutWindow(label).toUpper());
}

// The integer value of a JSON number; booleans are not numbers here.
std::optional<std::int64_t> number(const QJsonObject& object, QLatin1String key) {
    return JsonNumber::integer(object.value(key));
}

// Only "vote" is required. The model's raw text, the token usage and the quota may be missing
// without failing the call.
CloudClassification parseClassify(const QString& text) {
    const auto object = jsonObject(text);
    if (!object)
        throw RelayError::badJSON();
    const QJsonValue voteValue = object->value(QLatin1String("vote"));
    const QString voteText = voteValue.isString() ? Text::trimmed(voteValue.toString()) : QString();
    if (voteText.isEmpty())
        throw RelayError::badJSON();
    const QJsonValue rawValue = object->value(QLatin1String("raw_model_text"));
    const QString rawText = rawValue.isString() ? Text::trimmed(rawValue.toString()) : QString();
    // The raw model text is preferred as the reply; the vote text stands in for it, so the label
    // parser and the stored reply always get non-empty input.
    const QString reply = rawText.isEmpty() ? voteText : rawText;

    // A vote that is exactly a wire label wins over whatever the reply says. The parser's reading
    // of the reply counts only when the vote is something else, such as a whole sentence.
    const FrameVote chosen = vote(voteText).value_or(LabelParser::parse(reply).vote);

    // -1 means the relay reported no count, which keeps it distinct from a reported 0.
    std::int64_t promptTokens = -1;
    std::int64_t completionTokens = -1;
    if (const QJsonValue usageValue = object->value(QLatin1String("usage")); usageValue.isObject()) {
        const QJsonObject usage = usageValue.toObject();
        // Two spellings are accepted, the first one winning: a usage of {"input_tokens": 12} gives
        // 12 prompt tokens, and with neither key the value stays -1.
        promptTokens = number(usage, QLatin1String("prompt_tokens"))
                           .value_or(number(usage, QLatin1String("input_tokens")).value_or(-1));
        completionTokens = number(usage, QLatin1String("completion_tokens"))
                               .value_or(number(usage, QLatin1String("output_tokens")).value_or(-1));
    }

    const GatewayBodyMeta meta = GatewayQuotaParsing::read(*object);
    // The confidence is not read from the answer; it follows from the vote alone, 0.35 for
    // uncertain and 0.85 for the rest.
    const double confidence = chosen == FrameVote::uncertain ? 0.35 : 0.85;
    return CloudClassification(chosen, confidence, Text::outsideText(reply, 80), promptTokens,
                               completionTokens, quotaWithDay(meta), meta.sleepDay);
}

} // namespace

// All three are kept as references, so they must outlive the client and every task it has started.
TirraRelayClient::TirraRelayClient(HttpTransport& transport, const InfoDictionary& info,
                                   const Scheduler& clock)
    : m_transport(transport)
    , m_info(info)
    , m_clock(clock) {}

TirraRelayClient& TirraRelayClient::shared() {
    // Lives as long as the process, like the transport it uses.
    static SystemScheduler* clock = new SystemScheduler;
    // The clock has to exist before this line, since the client keeps a reference to it. Neither
    // object is deleted, so no destructor runs at exit while a call might still use them.
    static TirraRelayClient* client =
        new TirraRelayClient(NetworkHttpTransport::shared(), AppSecrets::infoDictionary(), *clock);
    return *client;
}

// The hash covers the UTF-8 bytes, so device "abc" with pepper "p1" hashes the six bytes of
// "abc:p1". Another pepper gives the same device another hash.
QString TirraRelayClient::deviceHash(const QString& deviceId, const QString& pepper) {
    const QByteArray text = (deviceId + u':' + pepper).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QUrl TirraRelayClient::endpoint(const QUrl& base, const QString& path) {
    // The encoded form: a decoded "%20" would make the joined text unparsable.
    QString s = base.toString(QUrl::FullyEncoded);
    // All trailing slashes go, not just one: a base ending in "/api//" joined with "v1/config"
    // ends in "/api/v1/config".
    while (s.endsWith(u'/'))
        s.chop(1);
    const QString p = path.startsWith(u'/') ? path : u'/' + path;
    const QUrl joined(s + p, QUrl::StrictMode);
    // A join that does not parse yields the base itself, so the caller gets no sign that the path
    // was dropped.
    return joined.isValid() ? joined : base;
}

QCoro::Task<CloudClassification> TirraRelayClient::classify(QByteArray jpeg, QString deviceId,
                                                            QString appVersion, CancelToken cancel) {
    // The address is looked up on each call and before the image is examined, so a relay that is
    // off reports disabled even for an empty still.
    const std::optional<QUrl> base = AppSecrets::relayBaseURL(m_info);
    if (!base)
        throw RelayError::disabled();
    if (jpeg.isEmpty())
        throw RelayError::emptyImage();
    // Done once, ahead of both attempts, so the second one sends the same bytes without encoding
    // again.
    const QByteArray image = ImageEncode::jpegForCloud(jpeg).value_or(jpeg);
    if (image.isEmpty())
        throw RelayError::emptyImage();

    // C++ forbids co_await inside a catch handler. The handler therefore only decides whether to
    // go on, and the second attempt runs after it.
    bool retry = false;
    try {
        // Each awaited call is made in a statement of its own: g++ 12 mishandles temporaries inside co_await.
        QCoro::Task<CloudClassification> first =
            classifyOnce(image, *base, deviceId, appVersion, true, cancel);
        co_return co_await first;
    } catch (const RelayError& error) {
        // The 401 may come from any of the three exchanges, as they all throw the same kind of
        // error. Everything else, including transport failures and bad JSON, leaves at once.
        if (error.kind() != RelayError::Kind::http || error.httpError().status != 401)
            throw;
        retry = true;
    }
    // A 401 in the first attempt: drop the token (the pepper stays) and try once more.
    Q_ASSERT(retry);
    // With the token gone, ensureToken() has to sign the device in again; had it stayed, the
    // second attempt would send the refused token once more.
    m_accessToken.reset();
    m_tokenExpiry = Moment::distantPast();
    // This call stands outside the try block, so a second 401 reaches the caller and there is
    // never a third attempt.
    QCoro::Task<CloudClassification> second = classifyOnce(image, *base, deviceId, appVersion, false, cancel);
    co_return co_await second;
}

QCoro::Task<CloudClassification> TirraRelayClient::classifyOnce(QByteArray image, QUrl base, QString deviceId,
                                                                QString appVersion, bool allowRetry,
                                                                CancelToken cancel) {
    // allowRetry only tells the attempts apart; classify() alone decides to retry.
    Q_UNUSED(allowRetry);
    // The token comes first: when configuration or sign-in fails, the exception ends the attempt
    // before the image is sent.
    QCoro::Task<QString> tokenTask = ensureToken(base, deviceId, appVersion, cancel);
    const QString token = co_await tokenTask;

    const QJsonObject imageObject{
        {QStringLiteral("encoding"), QStringLiteral("jpeg_base64")},
        {QStringLiteral("data"), QString::fromLatin1(image.toBase64())},
        {QStringLiteral("max_side"), 640},
        {QStringLiteral("jpeg_quality"), 55},
        {QStringLiteral("exif_stripped"), true},
    };
    const QJsonObject body{
        {QStringLiteral("schema"), QStringLiteral("tirra.classify.v1")},
        {QStringLiteral("captured_at"), static_cast<qint64>(m_clock.now().millisecondsSince1970())},
        {QStringLiteral("image"), imageObject},
    };
    QCoro::Task<Exchange> exchange =
        send(base, QStringLiteral("/v1/classify"), "POST", body, token, appVersion, classifyTimeout, cancel);
    const Exchange answer = co_await exchange;
    if (!isSuccess(answer.status))
        throw RelayError::http(httpFailure(answer.status, answer.text));
    co_return parseClassify(answer.text);
}

QCoro::Task<QString> TirraRelayClient::ensureToken(QUrl base, QString deviceId, QString appVersion,
                                                   CancelToken cancel) {
    // Returned as a copy: QCoro's co_return of a non-const lvalue moves from it, which would empty
    // the stored token.
    if (m_accessToken && m_tokenExpiry > m_clock.now().addingSeconds(60))
        co_return QString(*m_accessToken);

    QCoro::Task<QString> pepperTask = fetchPepper(base, appVersion, cancel);
    const QString pepper = co_await pepperTask;
    // Kept before the device exchange, so it stays even when that fails.
    m_pepperHint = pepper;

    // Only the hash of the device id goes into the request, never the id itself.
    const QJsonObject body{
        {QStringLiteral("device_id_hash"), deviceHash(deviceId, pepper)},
        {QStringLiteral("platform"), QStringLiteral("ios")},
        {QStringLiteral("app_version"), appVersion},
    };
    QCoro::Task<Exchange> exchange = send(base, QStringLiteral("/v1/auth/device"), "POST", body, std::nullopt,
                                          appVersion, shortTimeout, cancel);
    const Exchange answer = co_await exchange;
    // Status, JSON and token are all checked before any member is written, so a failed sign-in
    // leaves the stored token and expiry as they were.
    const QJsonObject object = successObject(answer.status, answer.text);
    const QString token = requiredOpaqueString(object, QLatin1String("access_token"));
    // A missing or unusable lifetime counts as 3600 seconds and a shorter one is raised to 60.
    // Because reuse needs more than 60 seconds left, a 3600-second token serves for just under
    // 3540 seconds.
    const std::int64_t lifetime =
        std::max<std::int64_t>(60, number(object, QLatin1String("expires_in")).value_or(3600));

    // Token and expiry are written together, with no suspension between them.
    m_accessToken = token;
    m_tokenExpiry = m_clock.now().addingSeconds(static_cast<double>(lifetime));
    co_return QString(token); // a copy, as above
}

// A pepper already held is returned without an exchange. This method does not store a new one;
// ensureToken() does.
QCoro::Task<QString> TirraRelayClient::fetchPepper(QUrl base, QString appVersion, CancelToken cancel) {
    if (m_pepperHint && !m_pepperHint->isEmpty())
        co_return QString(*m_pepperHint); // a copy, as for the token
    QCoro::Task<Exchange> exchange = send(base, QStringLiteral("/v1/config"), "GET", std::nullopt,
                                          std::nullopt, appVersion, shortTimeout, cancel);
    const Exchange answer = co_await exchange;
    const QJsonObject object = successObject(answer.status, answer.text);
    // A missing or empty pepper fails the call here, so no device hash is ever made without one.
    co_return requiredOpaqueString(object, QLatin1String("pepper_hint"));
}

// Throws only when the transport reports a failure. Any HTTP status, 401 and 500 included, comes
// back as a normal Exchange, so each caller must check it.
QCoro::Task<TirraRelayClient::Exchange>
TirraRelayClient::send(QUrl base, QString path, QByteArray method, std::optional<QJsonObject> json,
                       std::optional<QString> bearer, QString appVersion, std::chrono::milliseconds timeout,
                       CancelToken cancel) {
    HttpRequest request;
    request.cancel = std::move(cancel);
    request.method = method;
    request.url = endpoint(base, path);
    request.timeout = timeout;
    request.headers = {
        {"Accept", "application/json"},
        {"X-Tirra-Client", "ios"},
        {"X-Tirra-App-Version", appVersion.toUtf8()},
        {"X-Tirra-Contract", "1"},
    };
    // The configuration and sign-in requests pass no bearer, since they run before there is a
    // token to send.
    if (bearer)
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Authorization", QByteArray("Bearer ") + bearer->toUtf8()));
    if (json) {
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Content-Type", "application/json; charset=utf-8"));
        request.body = QJsonDocument(*json).toJson(QJsonDocument::Compact);
    }
    QCoro::Task<HttpResult> sending = m_transport.send(std::move(request));
    const HttpResult result = co_await sending;
    if (result.failure)
        throw RelayError::transport(Text::outsideText(result.failure->message, maxMessageCharacters));
    // A body that cannot be decoded becomes empty text: a 2xx answer then fails as bad JSON, while
    // any other status is still reported, with an empty snippet.
    co_return Exchange{result.status, Text::decodeUtf8Strict(result.body).value_or(QString())};
}

} // namespace somvale
