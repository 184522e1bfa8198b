#pragma once

#include "platform/camera/camera_backend.h"

#include <memory>
#include <mutex>

class QVideoFrame;

namespace somvale {

class CameraWorker;

// The machine's cameras through Qt Multimedia. Qt's camera objects live on a thread of their own, so a
// session start can wait for the camera to become active without stalling the caller's queue. Every
// call on that thread is bounded: one that hangs throws CameraStalled, and cameras and sessions made
// after it live on a fresh thread.
// Frames arrive upright, so connections report the rotation as done and nothing is turned; Qt offers
// no torch levels, so a torch (where Qt has one at all) is only switched on or off.
class QtCameraBackend final : public CameraBackend {
public:
    QtCameraBackend();
    ~QtCameraBackend() override;

    std::shared_ptr<CameraDevice> defaultCamera(CameraPosition position) override;
    std::shared_ptr<CameraSession> createSession() override;

    // A Qt video frame as the camera service sees it.
    [[nodiscard]] static CameraFrame frameFrom(const QVideoFrame& frame);

    // Qt's GStreamer media backend lists devices through every GStreamer device provider when it
    // first starts, on whichever thread first makes a camera, a video sink or a device list, and the
    // PulseAudio provider among them waits for the sound server (a minute for one that has stopped
    // answering). The guard takes no audio through GStreamer, so that provider is ranked out. Call
    // before the application object is made.
    static void keepDeviceListingOffTheSoundServer();

private:
    std::shared_ptr<CameraWorker> worker();

    std::mutex m_mutex;
    std::shared_ptr<CameraWorker> m_worker;
};

} // namespace somvale
