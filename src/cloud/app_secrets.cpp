/*
 * Turns raw configuration values into answers about the cloud: which relay address, key and
 * endpoint may be used, and what stands in the way. The relay address, the endpoint and the key
 * come through setValue, which decides whether a value counts as set; the two addresses are then
 * parsed strictly and tested for plain http to another machine. The yes-or-no questions build on
 * those readers, and findings repeats their tests so that a report agrees with the behaviour. The
 * state kept between calls is the set of warnings already logged, the parsed built-in relay and
 * the program's dictionary.
 */
#include "app_secrets.h"

#include "cloud/minimax_client.h"
#include "cloud/secrets_info_dictionary.h"
#include "cloud/shown_address.h"
#include "core/text.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

namespace somvale::AppSecrets {

namespace {

// The trimmed text, or no value when it is unset.
std::optional<QString> setValue(const InfoDictionary& info, const QString& key) {
    const QString trimmed = Text::trimmed(info.value(key).value_or(QString()));
    if (trimmed.isEmpty() || trimmed.contains(u"$("))
        return std::nullopt;
    return trimmed;
}

Q_LOGGING_CATEGORY(lcCloudConfig, "somvale.cloud.config")

const QString relayKey = QStringLiteral("TIRRA_RELAY_BASE");
const QString endpointKey = QStringLiteral("MINIMAX_ENDPOINT");

// Says once per key and value that a plain-http address is refused (addresses are read on every use).
void warnRefusedOnce(const QString& key, const QString& value) {
    static QMutex mutex;
    static QSet<QString> said;
    const QString line = key + u" \""_qs + shownAddress(value) +
                         u"\" is not used: plain http is allowed only to this machine (127.0.0.0/8, ::1, "
                         u"localhost). Use an https address."_qs;
    // The whole message is the key of the set, so the same value under another key, or a new value
    // under the same key, is logged once more. The lock covers both the lookup and the insertion;
    // otherwise two threads could each find the line missing and log it twice.
    const QMutexLocker lock(&mutex);
    if (said.contains(line))
        return;
    said.insert(line);
    qCWarning(lcCloudConfig).noquote() << line;
}

bool isSwitchWord(const QString& value) {
    const QString lower = value.toLower();
    return lower == u"off" || lower == u"none" || lower == u"false";
}

// The configured relay address as a URL, when it names one that may be used.
std::optional<QUrl> configuredRelay(const QString& value) {
    QString text = value;
    // A base ending in "//" loses both slashes. A value made only of slashes ends up empty, which
    // is no valid URL and is turned down below.
    while (text.endsWith(u'/'))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    // The host test is needed besides isValid: a bare word such as "relay" parses as a relative
    // path, which is valid but names no host.
    if (!url.isValid() || url.host().isEmpty() || plainHttpOffLoopback(url))
        return std::nullopt;
    return url;
}

// The configured endpoint when it is set and parses.
std::optional<QUrl> configuredEndpoint(const InfoDictionary& info) {
    const auto value = setValue(info, endpointKey);
    if (!value)
        return std::nullopt;
    const QUrl url(*value, QUrl::StrictMode);
    // This checks only that the text parses. Whether the address may be used is left to
    // endpointRefused, so a value returned here can still be a refused one.
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

// False means only that the address is not plain http to another machine; it does not say that the
// address is valid or complete.
bool plainHttpOffLoopback(const QUrl& url) {
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress address(host);
    return address.isNull() || !address.isLoopback();
}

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
    const auto value = setValue(info, relayKey);
    if (!value)
        return builtIn;
    // This must come before the address is parsed: "off" is no usable address, so it would
    // otherwise fall back to the built-in relay instead of switching the relay off.
    if (isSwitchWord(*value))
        return std::nullopt;
    if (const auto url = configuredRelay(*value))
        return url;
    // Parsed again only to learn the reason for the log, since configuredRelay does not tell why
    // it gave nothing. The outcome is the built-in relay whether or not something is logged.
    if (const QUrl url(*value, QUrl::StrictMode); url.isValid() && plainHttpOffLoopback(url))
        warnRefusedOnce(relayKey, *value);
    return builtIn;
}

bool usesRelay(const InfoDictionary& info) {
    return relayBaseURL(info).has_value();
}

bool endpointRefused(const InfoDictionary& info) {
    const auto url = configuredEndpoint(info);
    // An endpoint that is unset or does not parse is not refused, because minimaxEndpoint then
    // gives the default one.
    if (!url || !plainHttpOffLoopback(*url))
        return false;
    warnRefusedOnce(endpointKey, url->toString());
    return true;
}

bool directUsable(const InfoDictionary& info) {
    // The key is tested first, so without a key the endpoint is not looked at and no warning is
    // logged from here.
    return hasMinimaxKey(info) && !endpointRefused(info);
}

QString usableKey(const InfoDictionary& info) {
    return directUsable(info) ? minimaxAPIKey(info) : QString();
}

bool cloudConfigured(const InfoDictionary& info) {
    return usesRelay(info) || directUsable(info);
}

QUrl minimaxEndpoint(const InfoDictionary& info) {
    // This can return an address that endpointRefused turns down, so ask directUsable, or take the
    // key from usableKey, before sending anything there.
    return configuredEndpoint(info).value_or(MiniMaxClient::defaultEndpoint());
}

CloudFindings findings(const InfoDictionary& info) {
    CloudFindings found;
    found.ignoredSecrets = info.ignoredFile();
    // An unset relay and one switched off on purpose are no findings; only a value meant as an
    // address that cannot be used is. It is reported even when a built-in relay takes its place.
    if (const auto relay = setValue(info, relayKey); relay && !isSwitchWord(*relay) && !configuredRelay(*relay)) {
        found.unusableRelay = shownAddress(*relay);
        const QUrl url(*relay, QUrl::StrictMode);
        found.relayPlainHttp = url.isValid() && plainHttpOffLoopback(url);
    }
    if (endpointRefused(info))
        found.refusedEndpoint = shownAddress(setValue(info, endpointKey).value_or(QString()));
    // Tests whether the key is set, not whether it is usable: a key with a refused endpoint shows
    // up as refusedEndpoint alone. A built-in relay in use also keeps this false.
    found.noKey = !usesRelay(info) && !hasMinimaxKey(info);
    return found;
}

std::optional<QString> notificationPurpose(const InfoDictionary& info) {
    return info.value(QStringLiteral("GuardNotificationPurpose"));
}

const InfoDictionary& infoDictionary() {
    // Built on the first call and kept until the program exits, so callers may hold on to the
    // reference.
    static const SecretsInfoDictionary dictionary(std::make_shared<EnvironmentInfoDictionary>(),
                                                  SecretsInfoDictionary::defaultSecretsPath(),
                                                  std::make_shared<CompiledInfoDictionary>());
    return dictionary;
}

} // namespace somvale::AppSecrets
