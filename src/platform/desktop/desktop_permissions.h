#pragma once

#include "platform/desktop/permissions.h"

#include <QString>

#include <functional>

namespace somvale {

// Linux asks nobody: a capture device is authorised when it exists and the user may open it. The
// camera is authorised when the simulated camera is in use or a video device node may be read and
// written (access(), no open(): cheap enough for every redraw), denied when video nodes exist but none
// may be opened, and restricted when there is none. The microphone is authorised when an audio input
// exists and restricted otherwise. A request answers the same, with no prompt. GUI thread only.
class DesktopPermissions final : public Permissions {
public:
    struct Options {
        // Where the video device nodes are (video0, video1, ...).
        QString deviceFolder = QStringLiteral("/dev");
        bool simulatedCamera = false;
        // Whether the user may read and write a node; access() by default.
        std::function<bool(const QString& path)> mayOpen;
        // Whether the system has an audio input; the sound server's last answer by default.
        std::function<bool()> hasAudioInput;
    };

    // The machine's devices; the simulated camera when SOMVALE_SIMULATED_CAMERA is set.
    DesktopPermissions();
    explicit DesktopPermissions(Options options);

    PermissionStatus status(CaptureMedia media) const override;
    QCoro::Task<bool> requestAccess(CaptureMedia media) override;

private:
    PermissionStatus cameraStatus() const;

    Options m_options;
};

} // namespace somvale
