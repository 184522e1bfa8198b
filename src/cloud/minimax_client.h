#pragma once

#include "cloud/http_transport.h"
#include "cloud/minimax_error.h"
#include "policies/frame_vote.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace somvale::MiniMaxClient {

// The service's chat-completions endpoint used when the configuration names none.
[[nodiscard]] QUrl defaultEndpoint();
inline constexpr const char* model = "MiniMax-M3";
// The classification prompt: nine lines joined by line feeds.
[[nodiscard]] const QString& prompt();

// Labels one still with one chat-completions request. Throws MiniMaxError; every text it carries
// has passed through redact(). The still is re-encoded once more (off the calling thread) and sent
// as it came when that yields nothing. Cancelling `cancel` cuts the exchange.
QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString apiKey, QUrl endpoint,
                                          HttpTransport& transport, CancelToken cancel = {});
// The same over the process-wide transport.
QCoro::Task<CloudClassification> classify(QByteArray jpeg, QString apiKey, QUrl endpoint = defaultEndpoint(),
                                          CancelToken cancel = {});

// White-space runs made one blank, the key (when longer than 7 characters) replaced by "[key]",
// control and bidirectional characters removed (Text::withoutControls), cut to 160 user-perceived
// characters, then trimmed.
[[nodiscard]] QString redact(const QString& text, const QString& key);

} // namespace somvale::MiniMaxClient
