#pragma once

#include "controller/cloud_classifiers.h"

namespace somvale {

class HttpTransport;
class TirraRelayClient;

// The landed relay client behind the relay seam; the client must outlive the adapter.
class TirraRelayClassifier final : public RelayClassifier {
public:
    explicit TirraRelayClassifier(TirraRelayClient& client)
        : m_client(client) {}

    QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString deviceId, QString appVersion,
                                              CancelToken cancel) override;

private:
    TirraRelayClient& m_client;
};

// The direct language-model client behind its seam, over the given transport (the process-wide one
// when none is given).
class MiniMaxDirectClassifier final : public DirectClassifier {
public:
    MiniMaxDirectClassifier() = default;
    explicit MiniMaxDirectClassifier(HttpTransport& transport)
        : m_transport(&transport) {}

    QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString apiKey, QUrl endpoint,
                                              CancelToken cancel) override;

private:
    HttpTransport* m_transport = nullptr;
};

} // namespace somvale
