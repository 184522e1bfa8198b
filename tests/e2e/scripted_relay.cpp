/*
 * Plays the relay for a test with fixed JSON answers and lets the test look at what arrived. The
 * server's handler passes a request to answer(), which chooses by method and path and reads the
 * vote at that moment, so setVote() between two requests changes the next answer. The other
 * methods read the server's kept requests.
 */
#include "scripted_relay.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace somvale::test {

ScriptedRelay::ScriptedRelay(QByteArray pepper, QByteArray token)
    : m_pepper(std::move(pepper))
    , m_token(std::move(token)) {
    // The handler holds `this`, so the relay must stay at its address while the server can call
    // it.
    m_server.setHandler([this](const LoopbackRequest& request) { return answer(request); });
}

LoopbackReply ScriptedRelay::answer(const LoopbackRequest& request) const {
    // "/v1/config?x=1" is matched as "/v1/config".
    const QByteArray path = request.target.split('?').first();
    if (request.method == "GET" && path == "/v1/config")
        return LoopbackReply::json(200,
                                   QJsonDocument(QJsonObject{{u"pepper_hint"_s, QString::fromUtf8(m_pepper)}})
                                       .toJson(QJsonDocument::Compact));
    if (request.method == "POST" && path == "/v1/auth/device")
        return LoopbackReply::json(200,
                                   QJsonDocument(QJsonObject{{u"access_token"_s, QString::fromUtf8(m_token)},
                                                             {u"expires_in"_s, 3600}})
                                       .toJson(QJsonDocument::Compact));
    if (request.method == "POST" && path == "/v1/classify") {
        // The token must be the one the device route hands out, compared with its "Bearer "
        // prefix; otherwise no vote is given.
        if (request.header("Authorization") != "Bearer " + m_token)
            return LoopbackReply::json(401, "{\"error\":\"unauthorized\"}");
        const QJsonObject reply{
            {u"vote"_s, QString::fromUtf8(m_vote)},
            {u"raw_model_text"_s, QString::fromUtf8(m_vote)},
            {u"usage"_s, QJsonObject{{u"prompt_tokens"_s, 120}, {u"completion_tokens"_s, 3}}}};
        return LoopbackReply::json(200, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }
    // A known path with the wrong method, such as POST to "/v1/config", ends here too.
    return LoopbackReply::json(404, "{\"error\":\"not_found\"}");
}

QList<QByteArray> ScriptedRelay::paths() const {
    QList<QByteArray> paths;
    for (const LoopbackRequest& request : requests())
        paths.append(request.target.split('?').first());
    return paths;
}

// Selects by path alone, so requests answered with 401 are included.
QList<LoopbackRequest> ScriptedRelay::classifyRequests() const {
    QList<LoopbackRequest> found;
    for (const LoopbackRequest& request : requests())
        if (request.target.split('?').first() == "/v1/classify")
            found.append(request);
    return found;
}

// Broken JSON or a missing key yields an empty object or string at each step, so the result is
// empty rather than an error.
QByteArray ScriptedRelay::uploadedImage(const LoopbackRequest& classify) {
    const QJsonObject body = QJsonDocument::fromJson(classify.body).object();
    const QJsonObject image = body.value(QStringLiteral("image")).toObject();
    return QByteArray::fromBase64(image.value(QStringLiteral("data")).toString().toLatin1());
}

} // namespace somvale::test
