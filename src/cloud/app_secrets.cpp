#include "app_secrets.h"

#include "cloud/minimax_client.h"
#include "cloud/secrets_info_dictionary.h"
#include "core/text.h"

namespace somvale::AppSecrets {

namespace {

// The trimmed text, or no value when it is unset.
std::optional<QString> setValue(const InfoDictionary& info, const QString& key) {
    const QString trimmed = Text::trimmed(info.value(key).value_or(QString()));
    if (trimmed.isEmpty() || trimmed.contains(u"$("))
        return std::nullopt;
    return trimmed;
}

} // namespace

QString minimaxAPIKey(const InfoDictionary& info) {
    return setValue(info, QStringLiteral("MINIMAX_API_KEY")).value_or(QString());
}

bool hasMinimaxKey(const InfoDictionary& info) {
    return !minimaxAPIKey(info).isEmpty();
}

std::optional<QUrl> builtInRelayBase() {
    static const std::optional<QUrl> base = []() -> std::optional<QUrl> {
        const QString text = QStringLiteral(SOMVALE_BUILTIN_RELAY_BASE);
        if (text.isEmpty())
            return std::nullopt;
        return QUrl(text);
    }();
    return base;
}

std::optional<QUrl> relayBaseURL(const InfoDictionary& info) {
    return relayBaseURL(info, builtInRelayBase());
}

std::optional<QUrl> relayBaseURL(const InfoDictionary& info, const std::optional<QUrl>& builtIn) {
    const auto value = setValue(info, QStringLiteral("TIRRA_RELAY_BASE"));
    if (!value)
        return builtIn;
    const QString lower = value->toLower();
    if (lower == u"off" || lower == u"none" || lower == u"false")
        return std::nullopt;
    QString text = *value;
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return builtIn;
    return url;
}

bool usesRelay(const InfoDictionary& info) {
    return relayBaseURL(info).has_value();
}

bool cloudConfigured(const InfoDictionary& info) {
    return usesRelay(info) || hasMinimaxKey(info);
}

QUrl minimaxEndpoint(const InfoDictionary& info) {
    const auto value = setValue(info, QStringLiteral("MINIMAX_ENDPOINT"));
    if (!value)
        return MiniMaxClient::defaultEndpoint();
    const QUrl url(*value, QUrl::StrictMode);
    if (!url.isValid())
        return MiniMaxClient::defaultEndpoint();
    return url;
}

std::optional<QString> notificationPurpose(const InfoDictionary& info) {
    return info.value(QStringLiteral("GuardNotificationPurpose"));
}

const InfoDictionary& infoDictionary() {
    static const SecretsInfoDictionary dictionary(std::make_shared<EnvironmentInfoDictionary>(),
                                                  SecretsInfoDictionary::defaultSecretsPath(),
                                                  std::make_shared<CompiledInfoDictionary>());
    return dictionary;
}

} // namespace somvale::AppSecrets
