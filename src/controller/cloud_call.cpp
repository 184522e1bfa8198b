/*
 * Chooses between the relay and the direct client for one still and runs the call.
 * CloudRoute::current() gathers the settings, and classifyCloud() follows them, trying the relay
 * first when it is in use.
 */
#include "controller/cloud_call.h"

#include "cloud/app_secrets.h"
#include "cloud/device_stamp.h"
#include "controller/cloud_classifiers.h"
#include "platform/files/preferences.h"
#include "text/l10n.h"

namespace somvale {

CloudRoute CloudRoute::current(const InfoDictionary& info, Preferences& preferences) {
    CloudRoute route;
    route.usesRelay = AppSecrets::usesRelay(info);
    route.hasKey = AppSecrets::directUsable(info);
    route.apiKey = AppSecrets::minimaxAPIKey(info);
    route.endpoint = AppSecrets::minimaxEndpoint(info);
    if (route.usesRelay)
        route.deviceId = DeviceStamp::current(preferences);
    // The version label reads the same in both languages.
    route.appVersion = L10n(AppLanguage::zh).appVersionLabel(info);
    return route;
}

// `relay` must be set when the route uses the relay, and `direct` whenever the direct client can
// be reached: with the relay off, or with a key present.
QCoro::Task<CloudClassification> classifyCloud(QByteArray jpeg, CloudRoute route, RelayClassifier* relay,
                                               DirectClassifier* direct, std::function<bool()> beforeFallback,
                                               CancelToken cancel) {
    if (route.usesRelay) {
        std::exception_ptr relayFailure;
        try {
            auto call = relay->classify(jpeg, route.deviceId, route.appVersion, cancel);
            CloudClassification answer = co_await call;
            co_return answer;
        } catch (...) {
            // The error is kept because co_await is not allowed in a handler, and because it must
            // still be thrown if the fallback is turned down.
            relayFailure = std::current_exception();
        }
        // A caller that has gone wants no second call.
        if (!route.hasKey || cancel.isCancelled() || (beforeFallback && !beforeFallback()))
            std::rethrow_exception(relayFailure);
    }
    auto call = direct->classify(jpeg, route.apiKey, route.endpoint, cancel);
    CloudClassification answer = co_await call;
    co_return answer;
}

bool imageDonationEnabled(const Preferences& preferences) {
    return preferences.boolValue(QStringLiteral("image_donation_enabled")).value_or(false);
}

} // namespace somvale
