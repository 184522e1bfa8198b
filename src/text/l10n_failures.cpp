/*
 * Turns a caught error into words at two lengths: a full message for a failed round, and a short
 * reason clause that says why stills go unjudged. Both paths go through failureWording, which
 * finds the concrete error type and hands it to captureWording, relayWording or cloudWording; each
 * of these fills both texts at once. An error of no known type gets a generic text instead.
 */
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
    // Rethrowing is the standard way to look inside an exception_ptr. Rethrowing a null one is
    // undefined, which is why the null case returns first.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // Caught by reference, so the object keeps its concrete type and the dynamic_casts in
        // failureWording can still recognise it.
        return failureMessage(e);
    } catch (...) {
        // Not a standard exception: it has no description of its own.
        return roundFailed(QString());
    }
}

QString L10n::failureMessage(const std::exception& error) const
{
    if (const std::optional<FailureWording> wording = failureWording(error))
        return wording->message;
    return roundFailed(QString::fromUtf8(error.what()));
}

QString L10n::unjudgedReason(const std::exception_ptr& error) const
{
    // No error of its own: the skipped rounds of a cloud that failed again and again.
    if (!error)
        return pick(u"the cloud failed again and again and is set aside for a while",
                    u"云端一再失败，暂时不用");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (const std::optional<FailureWording> wording = failureWording(e))
            return wording->reason;
    } catch (...) {
    }
    // Reached by a standard exception without a wording and, through the empty catch, by one that
    // is not a standard exception, so the rethrown error ends here.
    return pick(u"the rounds fail", u"每一轮都失败");
}

std::optional<L10n::FailureWording> L10n::failureWording(const std::exception& error) const
{
    if (const auto* capture = dynamic_cast<const CaptureError*>(&error))
        return captureWording(*capture);
    if (const auto* cloud = dynamic_cast<const MiniMaxError*>(&error))
        return cloudWording(*cloud);
    if (const auto* relay = dynamic_cast<const RelayError*>(&error)) {
        FailureWording wording = relayWording(*relay);
        // Only the message gets the prefix; the reason stays a bare clause. In English, HTTP 502
        // with the snippet "busy" gives "This frame was not classified: Relay HTTP 502 busy" and
        // the reason "the relay answers HTTP 502".
        wording.message = pick(u"This frame was not classified: ", u"这一张没问成：") % wording.message;
        return wording;
    }
    return std::nullopt;
}

QString L10n::roundFailed(const QString& description) const
{
    return pick(u"This round failed: ", u"这一轮没拍成：") % trimmedOrUnknown(description);
}

L10n::FailureWording L10n::captureWording(const CaptureError& error) const
{
    FailureWording wording;
    // Set before the switch because every kind shares this reason; only the message differs.
    wording.reason = pick(u"the camera gives no photos", u"相机拍不到照片");
    switch (error.kind()) {
    case CaptureError::Kind::failed:
        wording.message = roundFailed(error.message());
        return wording;
    case CaptureError::Kind::noCamera:
        wording.message = pick(u"No camera is available. Connect a camera and allow access to it.",
                               u"没有可用的相机。请接上摄像头，并允许使用。");
        return wording;
    case CaptureError::Kind::notRunning:
        wording.message = pick(u"The camera did not start. Try again.", u"相机没有跑起来。请再试一次。");
        return wording;
    case CaptureError::Kind::timeout:
        wording.message = pick(u"That photo took too long. The next round will try again.", u"这一张拍太久，下一轮再试。");
        return wording;
    case CaptureError::Kind::empty:
        wording.message = pick(u"That frame was empty.", u"这一张是空的。");
        return wording;
    // The one kind that leaves the switch; its message is set below. There is no default, so a
    // compiler with switch warnings on can point out a new kind.
    case CaptureError::Kind::stopped:
        break;
    }
    wording.message = pick(u"Capture stopped.", u"拍摄已停。");
    return wording;
}

L10n::FailureWording L10n::relayWording(const RelayError& error) const
{
    // English texts of the message; the relay's own description is Chinese, and Chinese mode uses it.
    FailureWording wording;
    switch (error.kind()) {
    // The braces give status its own scope; without them the later case labels would jump past its
    // initialisation, which does not compile.
    case RelayError::Kind::http: {
        const QString status = QString::number(error.httpError().status);
        wording = {u"Relay HTTP " % status % u' ' % error.httpError().snippet,
                   pick(u"the relay answers HTTP ", u"中转服务返回 HTTP ") % status};
        break;
    }
    case RelayError::Kind::transport:
        wording = {u"Relay unreachable " % error.transportMessage(),
                   pick(u"the relay cannot be reached", u"连不上中转服务")};
        break;
    case RelayError::Kind::disabled:
        wording = {QStringLiteral("The relay is off"), pick(u"the relay is off", u"中转服务已关闭")};
        break;
    case RelayError::Kind::emptyImage:
        wording = {QStringLiteral("The frame was empty"), pick(u"the photos are empty", u"照片是空的")};
        break;
    case RelayError::Kind::badJSON:
        wording = {QStringLiteral("The relay's answer could not be read"),
                   pick(u"the relay's answers cannot be read", u"中转服务的回答读不懂")};
        break;
    }
    // Replaces the English message set in the switch; the reason is already in the right language
    // through pick.
    if (isChinese())
        wording.message = error.errorDescription();
    return wording;
}

L10n::FailureWording L10n::cloudWording(const MiniMaxError& error) const
{
    // The carried texts are shown as they are: the client has already shortened them and masked the key.
    switch (error.kind()) {
    case MiniMaxError::Kind::http: {
        const QString status = QString::number(error.status());
        return {pick(u"Cloud HTTP ", u"云端 HTTP ") % status % pick(u": ", u"：") % error.text(),
                pick(u"the language model answers HTTP ", u"大模型返回 HTTP ") % status};
    }
    case MiniMaxError::Kind::api:
        return {pick(u"Cloud response: ", u"云端返回：") % error.text(),
                pick(u"the language model refuses the request", u"大模型拒绝了请求")};
    case MiniMaxError::Kind::transport:
        return {pick(u"Network failed: ", u"网络失败：") % error.text(),
                pick(u"the language model cannot be reached", u"连不上大模型")};
    case MiniMaxError::Kind::missingKey:
        // The message and the reason come from two methods with similar names: noKeyReason()
        // first, then reasonNoKey(), the clause that cloudProblem also lists.
        return {noKeyReason(), reasonNoKey()};
    case MiniMaxError::Kind::emptyImage:
        return {pick(u"The photo was empty and was not uploaded.", u"照片是空的，没有上传。"),
                pick(u"the photos are empty", u"照片是空的")};
    case MiniMaxError::Kind::emptyContent:
        return {pick(u"The cloud returned no label.", u"云端没有返回判定。"),
                pick(u"the language model gives no label", u"大模型没有给出判定")};
    // Shares the return after the switch, which also serves any value not named here.
    case MiniMaxError::Kind::badJSON:
        break;
    }
    return {pick(u"The cloud response could not be read.", u"云端响应无法解析。"),
            pick(u"the language model's answers cannot be read", u"大模型的回答读不懂")};
}

} // namespace somvale
