#include "l10n.h"

#include "cloud/minimax_error.h"
#include "cloud/relay_error.h"
#include "core/text.h"
#include "devices/capture_error.h"

namespace somvale {

QString L10n::failureMessage(const std::exception_ptr& error) const
{
    if (!error)
        return roundFailed(QString());
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failureMessage(e);
    } catch (...) {
        // Not a standard exception: it has no description of its own.
        return roundFailed(QString());
    }
}

QString L10n::failureMessage(const std::exception& error) const
{
    if (const auto* capture = dynamic_cast<const CaptureError*>(&error))
        return captureMessage(*capture);
    if (const auto* cloud = dynamic_cast<const MiniMaxError*>(&error))
        return cloudMessage(*cloud);
    if (const auto* relay = dynamic_cast<const RelayError*>(&error))
        return pick(u"This frame was not classified: ", u"这一张没问成：") % relayMessage(*relay);
    return roundFailed(QString::fromUtf8(error.what()));
}

QString L10n::roundFailed(const QString& description) const
{
    return pick(u"This round failed: ", u"这一轮没拍成：") % trimmedOrUnknown(description);
}

QString L10n::captureMessage(const CaptureError& error) const
{
    switch (error.kind()) {
    case CaptureError::Kind::failed:
        return roundFailed(error.message());
    case CaptureError::Kind::noCamera:
        return pick(u"No camera is available. Connect a camera and allow access to it.",
                    u"没有可用的相机。请接上摄像头，并允许使用。");
    case CaptureError::Kind::notRunning:
        return pick(u"The camera did not start. Try again.", u"相机没有跑起来。请再试一次。");
    case CaptureError::Kind::timeout:
        return pick(u"That photo took too long. The next round will try again.", u"这一张拍太久，下一轮再试。");
    case CaptureError::Kind::empty:
        return pick(u"That frame was empty.", u"这一张是空的。");
    case CaptureError::Kind::stopped:
        break;
    }
    return pick(u"Capture stopped.", u"拍摄已停。");
}

QString L10n::relayMessage(const RelayError& error) const
{
    // The relay's own description is Chinese; English mode says the same in English.
    if (isChinese())
        return error.errorDescription();
    switch (error.kind()) {
    case RelayError::Kind::http:
        return u"Relay HTTP " % QString::number(error.httpError().status) % u' ' % error.httpError().snippet;
    case RelayError::Kind::transport:
        return u"Relay unreachable " % error.transportMessage();
    case RelayError::Kind::disabled:
        return QStringLiteral("The relay is off");
    case RelayError::Kind::emptyImage:
        return QStringLiteral("The frame was empty");
    case RelayError::Kind::badJSON:
        break;
    }
    return QStringLiteral("The relay's answer could not be read");
}

QString L10n::cloudMessage(const MiniMaxError& error) const
{
    // The carried texts are shown as they are: the client has already shortened them and masked the key.
    switch (error.kind()) {
    case MiniMaxError::Kind::http:
        return pick(u"Cloud HTTP ", u"云端 HTTP ") % QString::number(error.status()) % pick(u": ", u"：")
               % error.text();
    case MiniMaxError::Kind::api:
        return pick(u"Cloud response: ", u"云端返回：") % error.text();
    case MiniMaxError::Kind::transport:
        return pick(u"Network failed: ", u"网络失败：") % error.text();
    case MiniMaxError::Kind::missingKey:
        return noKeyReason();
    case MiniMaxError::Kind::emptyImage:
        return pick(u"The photo was empty and was not uploaded.", u"照片是空的，没有上传。");
    case MiniMaxError::Kind::emptyContent:
        return pick(u"The cloud returned no label.", u"云端没有返回判定。");
    case MiniMaxError::Kind::badJSON:
        break;
    }
    return pick(u"The cloud response could not be read.", u"云端响应无法解析。");
}

} // namespace somvale
