#pragma once

#include "core/cancel_token.h"
#include "policies/frame_vote.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace somvale {

// Both seams take the caller's cancel token: once it is cancelled (the night has ended) the call's
// exchange is cut at once and the call fails.

// The maker's relay: labels one still (the relay client re-encodes it). Throws RelayError.
class RelayClassifier {
public:
    virtual ~RelayClassifier() = default;

    [[nodiscard]] virtual QCoro::Task<CloudClassification>
    classify(QByteArray jpeg, QString deviceId, QString appVersion, CancelToken cancel) = 0;
};

// The direct language-model client: one chat-completions request per still. Throws MiniMaxError.
class DirectClassifier {
public:
    virtual ~DirectClassifier() = default;

    [[nodiscard]] virtual QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString apiKey,
                                                                    QUrl endpoint, CancelToken cancel) = 0;
};

} // namespace somvale
