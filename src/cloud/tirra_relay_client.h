#pragma once

#include "cloud/http_transport.h"
#include "cloud/relay_error.h"
#include "core/cancel_token.h"
#include "core/moment.h"
#include "platform/files/info_dictionary.h"
#include "platform/tasks/scheduler.h"
#include "policies/frame_vote.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace somvale {

// Labels one still through the maker's relay: configuration (pepper), device token, classify.
// One shared object on the GUI thread. Calls may overlap: while one waits for an answer another runs;
// they are neither queued nor merged, so two calls without a usable token each fetch their own.
// Token and pepper live in memory only. Throws RelayError.
class TirraRelayClient {
public:
    TirraRelayClient(HttpTransport& transport, const InfoDictionary& info, const Scheduler& clock);
    TirraRelayClient(const TirraRelayClient&) = delete;
    TirraRelayClient& operator=(const TirraRelayClient&) = delete;

    // The process-wide instance; first use must be on the GUI thread.
    [[nodiscard]] static TirraRelayClient& shared();

    // The still is re-encoded once more (sent as it came when that yields nothing). After a 401 in
    // the first attempt the token is dropped and the whole attempt runs once more. Cancelling `cancel`
    // cuts whichever exchange is out (configuration, device token or classify).
    QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString deviceId, QString appVersion,
                                              CancelToken cancel = {});

    // SHA-256 of "<deviceId>:<pepper>" as 64 lower-case hex digits.
    [[nodiscard]] static QString deviceHash(const QString& deviceId, const QString& pepper);
    // The base without trailing "/" joined to the path with exactly one "/".
    [[nodiscard]] static QUrl endpoint(const QUrl& base, const QString& path);

private:
    struct Exchange {
        std::int64_t status = -1;
        QString text;
    };

    QCoro::Task<CloudClassification> classifyOnce(QByteArray image, QUrl base, QString deviceId,
                                                  QString appVersion, bool allowRetry, CancelToken cancel);
    QCoro::Task<QString> ensureToken(QUrl base, QString deviceId, QString appVersion, CancelToken cancel);
    QCoro::Task<QString> fetchPepper(QUrl base, QString appVersion, CancelToken cancel);
    QCoro::Task<Exchange> send(QUrl base, QString path, QByteArray method, std::optional<QJsonObject> json,
                               std::optional<QString> bearer, QString appVersion,
                               std::chrono::milliseconds timeout, CancelToken cancel);

    HttpTransport& m_transport;
    const InfoDictionary& m_info;
    const Scheduler& m_clock;

    std::optional<QString> m_accessToken;
    Moment m_tokenExpiry = Moment::distantPast();
    std::optional<QString> m_pepperHint;
};

} // namespace somvale
