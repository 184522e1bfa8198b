#pragma once

#include "core/cancel_token.h"
#include "policies/frame_vote.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

namespace somvale {

class DirectClassifier;
class InfoDictionary;
class Preferences;
class RelayClassifier;

// Which cloud one call goes to, read afresh from the configuration before each call.
struct CloudRoute {
    bool usesRelay = true;
    bool hasKey = false;
    QString apiKey; // the direct client's key; never logged or recorded
    QUrl endpoint;
    QString deviceId; // the relay's device stamp; empty when the relay is off
    QString appVersion;

    // From the configuration; the device stamp (made on first need) only when the relay is in use.
    [[nodiscard]] static CloudRoute current(const InfoDictionary& info, Preferences& preferences);
};

// Labels one still: the relay when it is in use, and when it fails and a direct key exists, the direct
// client instead (the relay's error is then dropped). `beforeFallback` runs right before that fallback
// (to record it); returning false abandons the call and throws the relay's error. Without the relay the
// direct client answers. Cancelling `cancel` cuts the call's exchange; a relay call cut so falls back to
// nothing. Throws RelayError or MiniMaxError.
QCoro::Task<CloudClassification> classifyCloud(QByteArray jpeg, CloudRoute route, RelayClassifier* relay,
                                               DirectClassifier* direct, std::function<bool()> beforeFallback,
                                               CancelToken cancel = {});

// The "image_donation_enabled" preference, false when missing. Only read, never written.
[[nodiscard]] bool imageDonationEnabled(const Preferences& preferences);

} // namespace somvale
