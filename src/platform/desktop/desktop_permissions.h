#pragma once

#include "platform/audio/audio_devices.h"
#include "platform/desktop/permissions.h"
#include "platform/tasks/scheduler.h"

#include <QFuture>
#include <QString>

#include <functional>

namespace somvale {

// Linux asks nobody: a capture device is authorised when it exists and the user may open it. The
// camera is authorised when the simulated camera is in use or a video device node may be read and
// written (access(), no open(): cheap enough for every redraw), denied when video nodes exist but none
// may be opened, and restricted when there is none. The microphone is authorised when an audio input
// exists, restricted when the sound server has none, and not determined until the server first answers.
// A request answers the same, with no prompt; a request for the microphone while not determined first
// waits, at most firstAnswerLimit, for that answer. GUI thread only.
class DesktopPermissions final : public Permissions {
public:
    struct Options {
        // Where the video device nodes are (video0, video1, ...).
        QString deviceFolder = QStringLiteral("/dev");
        bool simulatedCamera = false;
        // Whether the user may read and write a node; access() by default.
        std::function<bool(const QString& path)> mayOpen;
        // What the sound server last said about its inputs; AudioDevices by default.
        std::function<AudioDevices::Inputs()> audioInputs;
        // Finishes at the server's first answer about its inputs; AudioDevices by default.
        std::function<QFuture<void>()> audioInputsAnswered;
        // Bounds the wait for that answer; without one a request does not wait.
        Scheduler* scheduler = nullptr;
    };

    static constexpr Scheduler::Duration firstAnswerLimit{5000};

    // The machine's devices; the simulated camera when SOMVALE_SIMULATED_CAMERA is set.
    explicit DesktopPermissions(Scheduler& scheduler);
    explicit DesktopPermissions(Options options);

    PermissionStatus status(CaptureMedia media) const override;
    QCoro::Task<bool> requestAccess(CaptureMedia media) override;

private:
    PermissionStatus cameraStatus() const;
    QCoro::Task<> awaitFirstAudioAnswer();

    Options m_options;
};

} // namespace somvale
