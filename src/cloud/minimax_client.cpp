#include "minimax_client.h"

#include "cloud/image_encode.h"
#include "cloud/json_number.h"
#include "cloud/network_http_transport.h"
#include "core/text.h"
#include "core/text_window.h"
#include "platform/tasks/resume_on_caller.h"
#include "policies/label_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace somvale::MiniMaxClient {

namespace {

// A whole number in range exactly, any other number truncated (saturating); here, unlike the
// relay's counts, true and false read as 1 and 0.
std::optional<std::int64_t> intValue(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return JsonNumber::integer(value);
}

std::optional<QString> messageContent(const QJsonObject& object) {
    const QJsonValue choices = object.value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue first = choices.toArray().at(0);
    if (!first.isObject())
        return std::nullopt;
    const QJsonValue message = first.toObject().value(QLatin1String("message"));
    if (!message.isObject())
        return std::nullopt;
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (content.isString())
        return content.toString();
    if (!content.isArray())
        return std::nullopt;
    // Only an array made entirely of objects holds parts.
    QStringList parts;
    for (const QJsonValue part : content.toArray()) {
        if (!part.isObject())
            return std::nullopt;
        const QJsonValue text = part.toObject().value(QLatin1String("text"));
        if (text.isString())
            parts.append(text.toString());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u' ');
}

std::pair<std::int64_t, std::int64_t> usageTokens(const QJsonObject& object) {
    const QJsonValue usageValue = object.value(QLatin1String("usage"));
    if (!usageValue.isObject())
        return {-1, -1};
    const QJsonObject usage = usageValue.toObject();
    auto first = [&usage](QLatin1String a, QLatin1String b) {
        if (auto v = intValue(usage.value(a)))
            return *v;
        return intValue(usage.value(b)).value_or(-1);
    };
    return {first(QLatin1String("prompt_tokens"), QLatin1String("input_tokens")),
            first(QLatin1String("completion_tokens"), QLatin1String("output_tokens"))};
}

// A key that the end of the window cut in two is not masked; drop the piece of it that is left.
QString withoutTrailingKeyStart(QString text, const QString& key) {
    for (const QString& form : {key, Text::collapseWhitespace(key)}) {
        for (qsizetype n = std::min(form.size() - 1, text.size()); n > 0; --n) {
            if (text.endsWith(QStringView(form).left(n))) {
                text.chop(n);
                break;
            }
        }
    }
    return text;
}

std::optional<QByteArray> reencodeForCloud(const QByteArray& jpeg) {
    return ImageEncode::jpegForCloud(jpeg);
}

QByteArray requestBody(const QByteArray& image) {
    const QString dataUrl = u"data:image/jpeg;base64,"_qs + QString::fromLatin1(image.toBase64());
    const QJsonObject textPart{{QStringLiteral("type"), QStringLiteral("text")},
                               {QStringLiteral("text"), prompt()}};
    const QJsonObject imagePart{
        {QStringLiteral("type"), QStringLiteral("image_url")},
        {QStringLiteral("image_url"),
         QJsonObject{{QStringLiteral("url"), dataUrl}, {QStringLiteral("detail"), QStringLiteral("low")}}}};
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), QJsonArray{textPart, imagePart}}};
    const QJsonObject body{
        {QStringLiteral("model"), QString::fromLatin1(model)},
        {QStringLiteral("thinking"), QJsonObject{{QStringLiteral("type"), QStringLiteral("disabled")}}},
        {QStringLiteral("max_completion_tokens"), 64},
        {QStringLiteral("temperature"), 0.1},
        {QStringLiteral("messages"), QJsonArray{message}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The text has had its white space collapsed, so a key with white space inside (a tab, two blanks, a
// no-break space, a line break) can only appear in it collapsed: besides the key itself, mask the key
// with its white space collapsed and its ends trimmed, which every such appearance contains. One pass
// from left to right (the longer form wins where both start), so that neither form is found again
// inside an inserted "[key]". A key that is only white space has no collapsed form to mask.
void maskKey(QString& text, const QString& key) {
    struct Form {
        QString text;
        qsizetype next = 0; // where it occurs next, at or after the scan position; -1 for never
    };
    if (key.isEmpty())
        return;
    std::vector<Form> forms{Form{key, text.indexOf(key)}};
    const QString collapsed = Text::trimmed(Text::collapseWhitespace(key));
    if (!collapsed.isEmpty() && collapsed != key)
        forms.push_back(Form{collapsed, text.indexOf(collapsed)});
    QString out;
    qsizetype from = 0;
    while (true) {
        const Form* found = nullptr;
        for (Form& form : forms) {
            if (form.next >= 0 && form.next < from)
                form.next = text.indexOf(form.text, from);
            if (form.next >= 0 && (!found || form.next < found->next ||
                                   (form.next == found->next && form.text.size() > found->text.size())))
                found = &form;
        }
        if (!found)
            break;
        out.append(QStringView(text).mid(from, found->next - from));
        out.append(u"[key]");
        from = found->next + found->text.size();
    }
    if (from == 0)
        return;
    out.append(QStringView(text).mid(from));
    text = out;
}

} // namespace

QUrl defaultEndpoint() {
    static const QUrl endpoint(QStringLiteral(SOMVALE_DEFAULT_MINIMAX_ENDPOINT));
    return endpoint;
}

const QString& prompt() {
    static const QString text = [] {
        const QString device = u"CPAP/BiPAP"_qs;
        const QStringList lines{
            u"You classify one night-camera still for a "_qs + device + u" mask alarm."_qs,
            u"Reply with EXACTLY one label and nothing else (no punctuation, no explanation):"_qs,
            u"MASK_ON — a person is present and wearing a "_qs + device + u" nasal or full-face mask"_qs,
            u"MASK_OFF — a person is present but the mask is clearly off the face (removed, hanging away, or missing)"_qs,
            u"NO_PERSON — the person is obviously absent, or the frame is completely unreadable"_qs,
            u"UNCERTAIN — cannot tell (blurry, extreme angle, ambiguous)"_qs,
            u"Side sleep is still MASK_ON when the mask stays on: the person is lying on their side, only "
            u"the back "
            "of the head or a side of the face is visible, or the headband / headgear or the corrugated tube "
            "is "
            "still on the face or beside the pillow. Do not label MASK_OFF only because of pose while the "
            "mask is "
            "still worn."_qs,
            u"侧睡、只见后脑勺或侧脸、头带或波纹管仍在脸上或床边，仍判 MASK_ON。不要因为姿态把仍戴着的面罩判成 MASK_OFF。"_qs,
            u"NO_PERSON only when the person is clearly not in the frame or the frame cannot be seen at all. "
            "人明显不在画面里，或完全看不清，才用 NO_PERSON。"_qs,
        };
        return lines.join(u'\n');
    }();
    return text;
}

QString redact(const QString& text, const QString& key) {
    // Only the start of a long text can reach the 160 characters kept, so only that is worked on.
    const QString window = Text::cutWindow(text);
    QString out = Text::collapseWhitespace(window);
    if (Text::characterCount(key) > 7) {
        maskKey(out, key);
        if (window.size() < text.size())
            out = withoutTrailingKeyStart(out, key);
    }
    // Only after masking: a key with a control character inside must still be found whole.
    out = Text::withoutControls(out);
    if (Text::characterCount(out) > 160)
        out = Text::prefixCharacters(out, 160);
    return Text::trimmed(out);
}

QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString apiKey, QUrl endpoint,
                                          HttpTransport& transport, CancelToken cancel) {
    const QString key = Text::trimmed(apiKey);
    if (key.isEmpty() || key.contains(u"$("))
        throw MiniMaxError::missingKey();
    if (jpeg.isEmpty())
        throw MiniMaxError::emptyImage();

    // Decoding and encoding take a few milliseconds: keep them off the caller's thread. (Each awaited
    // operation is made in a statement of its own: g++ 12 mishandles temporaries inside co_await.)
    ResumeOnCaller<std::optional<QByteArray>> encoding(QtConcurrent::run(reencodeForCloud, jpeg));
    const std::optional<QByteArray> reencoded = co_await encoding;
    const QByteArray image = reencoded.value_or(jpeg);
    if (image.isEmpty())
        throw MiniMaxError::emptyImage();

    HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.timeout = std::chrono::seconds(12);
    request.headers = {
        {"Content-Type", "application/json; charset=utf-8"},
        {"Authorization", QByteArray("Bearer ") + key.toUtf8()},
        {"Accept", "application/json"},
    };
    request.body = requestBody(image);
    request.cancel = std::move(cancel);

    QCoro::Task<HttpResult> sending = transport.send(std::move(request));
    const HttpResult result = co_await sending;
    if (result.failure) {
        throw MiniMaxError::transport(
            redact(result.failure->timedOut ? QStringLiteral("timeout") : result.failure->message, key));
    }
    const QString text = Text::decodeUtf8Strict(result.body).value_or(QString());
    if (result.status < 200 || result.status > 299)
        throw MiniMaxError::http(result.status, redact(text, key));

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw MiniMaxError::badJSON();
    const QJsonObject object = document.object();

    if (const QJsonValue base = object.value(QLatin1String("base_resp")); base.isObject()) {
        const QJsonObject baseResp = base.toObject();
        const std::int64_t code = intValue(baseResp.value(QLatin1String("status_code"))).value_or(0);
        if (code != 0) {
            const QJsonValue statusMessage = baseResp.value(QLatin1String("status_msg"));
            const QString message =
                statusMessage.isString() ? statusMessage.toString() : QStringLiteral("error");
            throw MiniMaxError::api(redact(QString::number(code) + u' ' + message, key));
        }
    }

    const std::optional<QString> content = messageContent(object);
    if (!content)
        throw MiniMaxError::emptyContent();
    const QString trimmedContent = Text::trimmed(*content);
    if (trimmedContent.isEmpty())
        throw MiniMaxError::emptyContent();

    const CloudClassification parsed = LabelParser::parse(trimmedContent);
    const auto [promptTokens, completionTokens] = usageTokens(object);
    co_return CloudClassification(parsed.vote, parsed.confidence, Text::outsideText(parsed.raw, 80),
                                  promptTokens, completionTokens);
}

QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString apiKey, QUrl endpoint,
                                          CancelToken cancel) {
    QCoro::Task<CloudClassification> task = classify(std::move(jpeg), std::move(apiKey), std::move(endpoint),
                                                     NetworkHttpTransport::shared(), std::move(cancel));
    co_return co_await task;
}

} // namespace somvale::MiniMaxClient
