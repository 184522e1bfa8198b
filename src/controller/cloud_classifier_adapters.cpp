#include "controller/cloud_classifier_adapters.h"

#include "cloud/minimax_client.h"
#include "cloud/tirra_relay_client.h"

namespace somvale {

QCoro::Task<CloudClassification> TirraRelayClassifier::classify(QByteArray jpeg, QString deviceId,
                                                                QString appVersion) {
    return m_client.classify(std::move(jpeg), std::move(deviceId), std::move(appVersion));
}

QCoro::Task<CloudClassification> MiniMaxDirectClassifier::classify(QByteArray jpeg, QString apiKey,
                                                                   QUrl endpoint) {
    if (m_transport)
        return MiniMaxClient::classify(std::move(jpeg), std::move(apiKey), std::move(endpoint), *m_transport);
    return MiniMaxClient::classify(std::move(jpeg), std::move(apiKey), std::move(endpoint));
}

} // namespace somvale
