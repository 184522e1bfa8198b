#pragma once

#include "support/loopback_http_server.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace somvale::test {

// The relay as the program meets it on the wire: "/v1/config" gives the pepper, "/v1/auth/device" a
// token, "/v1/classify" the vote the test has set. Everything else is a 404. Every request is kept.
class ScriptedRelay {
public:
    ScriptedRelay(QByteArray pepper, QByteArray token);

    [[nodiscard]] bool listen() { return m_server.listen(); }
    [[nodiscard]] QUrl base() const { return m_server.url(); }

    // The vote of every later classify answer ("MASK_ON", "MASK_OFF", ...).
    void setVote(const QByteArray& vote) { m_vote = vote; }

    [[nodiscard]] const std::vector<LoopbackRequest>& requests() const { return m_server.requests(); }
    // The request paths in arrival order, without queries.
    [[nodiscard]] QList<QByteArray> paths() const;
    [[nodiscard]] QList<LoopbackRequest> classifyRequests() const;
    // The JPEG bytes of one classify request ("image"."data" decoded); empty when it has none.
    [[nodiscard]] static QByteArray uploadedImage(const LoopbackRequest& classify);

private:
    [[nodiscard]] LoopbackReply answer(const LoopbackRequest& request) const;

    LoopbackHttpServer m_server;
    QByteArray m_pepper;
    QByteArray m_token;
    QByteArray m_vote = "MASK_ON";
};

} // namespace somvale::test
