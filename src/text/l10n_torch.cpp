#include "l10n.h"

#include "devices/torch_report.h"

namespace somvale {

using namespace Qt::StringLiterals;

QString L10n::torchText(const QString& deviceText) const
{
    // The devices speak Chinese; a text that is none of theirs (a system message) stays as it is.
    using namespace TorchTexts;
    if (isChinese()) {
        // The devices name the camera the torch belongs to as a phone's rear one; here there is the one
        // camera the system gives.
        if (deviceText.startsWith(rearOpenFailedPrefix))
            return u"摄像头打不开："_s + QStringView(deviceText).mid(rearOpenFailedPrefix.size());
        const std::pair<QStringView, QStringView> computer[] = {
            {rearSessionNotRunning, u"摄像头会话没有处于运行。请再试一次。"},
            {noRearCamera, u"没有摄像头"},
            {noRearCameraToTry, u"没有摄像头，无法验手电筒。"},
            {rearCannotJoin, u"摄像头不能加入会话"},
        };
        for (const auto& [device, text] : computer) {
            if (deviceText == device)
                return text.toString();
        }
        return deviceText;
    }
    // Appended rather than joined with %: GCC 12 misreads the string builder's copy here (-Warray-bounds).
    const auto withRest = [&deviceText](QString english, qsizetype prefixSize) {
        english += QStringView(deviceText).mid(prefixSize);
        return english;
    };
    if (deviceText.startsWith(levelPrefix))
        return withRest(QStringLiteral("Torch "), levelPrefix.size());
    if (deviceText.startsWith(rearOpenFailedPrefix))
        return withRest(QStringLiteral("The camera did not open: "), rearOpenFailedPrefix.size());
    const std::pair<QStringView, QStringView> english[] = {
        {off, u"Off"},
        {cannotTurnOn, u"Cannot turn the torch on"},
        {onNotSupported, u"This camera cannot switch its light on"},
        {setFailed, u"Setting failed"},
        {onOffOnly, u"This light only switches on or off; it is fully on"},
        {cameraNotRunning, u"The camera is not running"},
        {sessionNotRunning, u"The camera session is not running"},
        {rearSessionNotRunning, u"The camera session is not running. Try again."},
        {unavailable, u"Torch unavailable"},
        {cameraNotOpen, u"The camera is not open yet"},
        {noTorch, u"This machine has no torch"},
        {noLight, u"This camera has no light to switch on."},
        {noLightToTry, u"This camera has no light, so its level cannot be tried."},
        {noRearCamera, u"No camera"},
        {noRearCameraToTry, u"No camera, so the torch cannot be tried."},
        {sessionDidNotStart, u"The camera session did not start, so the torch cannot be tried."},
        {rearCannotJoin, u"The camera cannot join the session"},
    };
    for (const auto& [chinese, text] : english) {
        if (deviceText == chinese)
            return text.toString();
    }
    return deviceText;
}

} // namespace somvale
