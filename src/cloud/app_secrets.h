#pragma once

#include "platform/files/info_dictionary.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace somvale::AppSecrets {

// The cloud configuration, derived afresh from the dictionary on every call (nothing is cached).
// A value is unset when, trimmed, it is empty or still holds "$(" (a build setting never filled in).

[[nodiscard]] QString minimaxAPIKey(const InfoDictionary& info);
[[nodiscard]] bool hasMinimaxKey(const InfoDictionary& info);
// Absent when the relay is switched off ("off", "none" or "false" in any case), and when the
// configuration names none or an unusable one in a build without a built-in relay.
[[nodiscard]] std::optional<QUrl> relayBaseURL(const InfoDictionary& info);
// The same with the given built-in relay base in place of the build's.
[[nodiscard]] std::optional<QUrl> relayBaseURL(const InfoDictionary& info,
                                               const std::optional<QUrl>& builtIn);
[[nodiscard]] bool usesRelay(const InfoDictionary& info);
// The key can be used: it is set and its address is not refused (see endpointRefused).
[[nodiscard]] bool directUsable(const InfoDictionary& info);
// The key when it can be used; empty otherwise.
[[nodiscard]] QString usableKey(const InfoDictionary& info);
// A usable relay or a usable key: stills can be judged.
[[nodiscard]] bool cloudConfigured(const InfoDictionary& info);
[[nodiscard]] QUrl minimaxEndpoint(const InfoDictionary& info);

// Plain http carries the key and the stills readable by anyone on the way, so it is allowed only to
// this machine: 127.0.0.0/8, ::1 and localhost. Any other address must be https.
[[nodiscard]] bool plainHttpOffLoopback(const QUrl& url);
// MINIMAX_ENDPOINT names plain http to another machine: the key is then not used at all, rather than
// sending the stills to an address the user did not name.
[[nodiscard]] bool endpointRefused(const InfoDictionary& info);

// What in the configuration keeps a part of the cloud from being used, as of now. The addresses are
// as given but for their user information, which is never shown.
struct CloudFindings {
    std::optional<IgnoredFile> ignoredSecrets; // secrets.json exists and is ignored
    std::optional<QString> unusableRelay;      // TIRRA_RELAY_BASE as given, when it cannot be used
    bool relayPlainHttp = false;               // ... because it is plain http to another machine
    std::optional<QString> refusedEndpoint;    // MINIMAX_ENDPOINT as given, when endpointRefused
    bool noKey = false;                        // no relay in use and no key
    [[nodiscard]] bool any() const {
        return ignoredSecrets || unusableRelay || refusedEndpoint || noKey;
    }
    friend bool operator==(const CloudFindings&, const CloudFindings&) = default;
};
[[nodiscard]] CloudFindings findings(const InfoDictionary& info);
// The configured sentence on why the app posts notifications; none when the build names none (the
// catalogue then gives one in the interface language).
[[nodiscard]] std::optional<QString> notificationPurpose(const InfoDictionary& info);

// The relay base used when the configuration names none or an unusable one: scheme and host only.
// Absent in a build that names no relay (SOMVALE_BUILTIN_RELAY_BASE empty): the relay is then off.
[[nodiscard]] std::optional<QUrl> builtInRelayBase();

// The program's own configuration: the environment, then secrets.json, then the build's values.
[[nodiscard]] const InfoDictionary& infoDictionary();

[[nodiscard]] inline QString minimaxAPIKey() {
    return minimaxAPIKey(infoDictionary());
}
[[nodiscard]] inline bool hasMinimaxKey() {
    return hasMinimaxKey(infoDictionary());
}
[[nodiscard]] inline std::optional<QUrl> relayBaseURL() {
    return relayBaseURL(infoDictionary());
}
[[nodiscard]] inline bool usesRelay() {
    return usesRelay(infoDictionary());
}
[[nodiscard]] inline bool cloudConfigured() {
    return cloudConfigured(infoDictionary());
}
[[nodiscard]] inline QUrl minimaxEndpoint() {
    return minimaxEndpoint(infoDictionary());
}
[[nodiscard]] inline std::optional<QString> notificationPurpose() {
    return notificationPurpose(infoDictionary());
}

} // namespace somvale::AppSecrets
