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
        return pick(u"This frame was not classified: ", u"这一张没问成：") % relay->errorDescription();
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
        return pick(u"No camera is available. Use an iPhone and allow the camera.",
                    u"没有可用的相机。请用 iPhone 真机，并允许相机。");
    case CaptureError::Kind::notRunning:
        return pick(u"The camera did not start. Stay in the foreground and try again.",
                    u"相机没有跑起来。请留在前台再试。");
    case CaptureError::Kind::timeout:
        return pick(u"That photo took too long. The next round will try again.", u"这一张拍太久，下一轮再试。");
    case CaptureError::Kind::empty:
        return pick(u"That frame was empty.", u"这一张是空的。");
    case CaptureError::Kind::stopped:
        break;
    }
    return pick(u"Capture stopped.", u"拍摄已停。");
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
