/*
 * Forwards each classifier interface to its concrete client, moving the arguments along and
 * handing back the client's own task, so results and errors pass through unchanged.
 */
#include "controller/cloud_classifier_adapters.h"

#include "cloud/minimax_client.h"
#include "cloud/tirra_relay_client.h"

namespace somvale {

QCoro::Task<CloudClassification> TirraRelayClassifier::classify(QByteArray jpeg, QString deviceId,
                                                                QString appVersion, CancelToken cancel) {
    return m_client.classify(std::move(jpeg), std::move(deviceId), std::move(appVersion), std::move(cancel));
}

QCoro::Task<CloudClassification> MiniMaxDirectClassifier::classify(QByteArray jpeg, QString apiKey,
                                                                   QUrl endpoint, CancelToken cancel) {
    // The pointer is null only after default construction; the overload without a transport is
    // then used. A transport given must outlive the adapter.
    if (m_transport)
        return MiniMaxClient::classify(std::move(jpeg), std::move(apiKey), std::move(endpoint), *m_transport,
                                       std::move(cancel));
    return MiniMaxClient::classify(std::move(jpeg), std::move(apiKey), std::move(endpoint),
                                   std::move(cancel));
}

} // namespace somvale
