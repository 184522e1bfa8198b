#pragma once

#include "policies/frame_vote.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace somvale {

// The maker's relay: labels one still (the relay client re-encodes it). Throws RelayError.
class RelayClassifier {
public:
    virtual ~RelayClassifier() = default;

    [[nodiscard]] virtual QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString deviceId,
                                                                    QString appVersion) = 0;
};

// The direct language-model client: one chat-completions request per still. Throws MiniMaxError.
class DirectClassifier {
public:
    virtual ~DirectClassifier() = default;

    [[nodiscard]] virtual QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString apiKey,
                                                                    QUrl endpoint) = 0;
};

} // namespace somvale
