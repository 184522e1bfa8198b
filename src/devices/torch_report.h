#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace somvale {

// The result of every torch operation. Torch problems are never thrown: they come back here, with a
// short status and, when something went wrong, an explanation. The texts are fixed Chinese texts.
struct TorchReport {
    TorchReport() = default;
    TorchReport(bool isOn, float level, bool supportsLevel, QString status,
                std::optional<QString> error = std::nullopt)
        : isOn(isOn)
        , level(level)
        , supportsLevel(supportsLevel)
        , status(std::move(status))
        , error(std::move(error))
    {
    }

    bool isOn = false;
    // The level the report speaks of (see each service's table for which one).
    float level = 0.0f;
    // Whether the torch took a level; in an off report, whether the camera supports torch mode on.
    bool supportsLevel = false;
    QString status;
    std::optional<QString> error;
};

// The capture devices' fixed torch texts. The catalogue renders each of them in the English interface
// (L10n::torchText), so every one the devices use is named here.
namespace TorchTexts {
inline constexpr QStringView off = u"已关闭";
// Followed by the level in per cent, see torchLevelStatus.
inline constexpr QStringView levelPrefix = u"手电筒 ";
inline constexpr QStringView cannotTurnOn = u"不能打开手电筒";
inline constexpr QStringView onNotSupported = u"这个摄像头不支持开灯";
inline constexpr QStringView setFailed = u"设置失败";
inline constexpr QStringView onOffOnly = u"这个灯只能开关，已开灯";
inline constexpr QStringView cameraNotRunning = u"相机没跑起来";
inline constexpr QStringView sessionNotRunning = u"相机会话没有处于运行";
inline constexpr QStringView rearSessionNotRunning = u"后摄会话没有处于运行。请再试一次。";
inline constexpr QStringView unavailable = u"手电筒不可用";
inline constexpr QStringView cameraNotOpen = u"相机还没打开";
inline constexpr QStringView noTorch = u"这台机器没有手电筒";
inline constexpr QStringView noLight = u"这个摄像头没有补光灯，开不了灯。";
inline constexpr QStringView noLightToTry = u"这个摄像头没有补光灯，无法验强弱。";
inline constexpr QStringView noRearCamera = u"没有后置摄像头";
inline constexpr QStringView noRearCameraToTry = u"没有后置摄像头，无法验手电筒。";
inline constexpr QStringView sessionDidNotStart = u"相机会话没有跑起来，无法验手电筒。";
// Followed by the system's message.
inline constexpr QStringView rearOpenFailedPrefix = u"后摄打不开：";
inline constexpr QStringView rearCannotJoin = u"后摄不能加入会话";
} // namespace TorchTexts

// "手电筒 N%", N being level × 100 computed in float and rounded as C's "%.0f" does (halves to even:
// a level of 0.025 reads 2%).
[[nodiscard]] QString torchLevelStatus(float level);

} // namespace somvale
