#pragma once

#include "platform/info_dictionary.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace somvale::AppSecrets {

// The cloud configuration, derived afresh from the dictionary on every call (nothing is cached).
// A value is unset when, trimmed, it is empty or still holds "$(" (a build setting never filled in).

[[nodiscard]] QString minimaxAPIKey(const InfoDictionary& info);
[[nodiscard]] bool hasMinimaxKey(const InfoDictionary& info);
// Absent when the relay is switched off ("off", "none" or "false" in any case).
[[nodiscard]] std::optional<QUrl> relayBaseURL(const InfoDictionary& info);
[[nodiscard]] bool usesRelay(const InfoDictionary& info);
[[nodiscard]] bool cloudConfigured(const InfoDictionary& info);
[[nodiscard]] QUrl minimaxEndpoint(const InfoDictionary& info);
[[nodiscard]] QString notificationPurpose(const InfoDictionary& info);

// The relay base used when the configuration names none or an unusable one: scheme and host only.
[[nodiscard]] QUrl builtInRelayBase();

// The program's own configuration: the build's values, the environment and secrets.json.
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
[[nodiscard]] inline QString notificationPurpose() {
    return notificationPurpose(infoDictionary());
}

} // namespace somvale::AppSecrets
