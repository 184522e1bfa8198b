#pragma once

#include "devices/session_notes.h"
#include "devices/torch_report.h"
#include "platform/camera/camera_device.h"

#include <QByteArray>
#include <QCoroTask>

class QVideoSink;

namespace somvale {

// The camera as the controller uses it: stills on request, the back camera's torch, session notes and
// the live preview feed. Every operation resumes its caller on the caller's thread through the event
// queue, in the order the calls were made. Failures are thrown as CaptureError.
class CameraService {
public:
    virtual ~CameraService() = default;

    // Replaces the session-note handler (an empty one removes it); it runs on the reporting thread.
    virtual void setSessionHandler(SessionNotes::Handler handler) = 0;
    // Starts the camera at `position` (only re-applies the torch when it already runs there) and lights
    // the torch at `level` when asked and possible. Throws CaptureError (noCamera, failed, notRunning).
    [[nodiscard]] virtual QCoro::Task<TorchReport> start(CameraPosition position, bool torchEnabled,
                                                         float level) = 0;
    // Sets the running back camera's torch; never throws.
    [[nodiscard]] virtual QCoro::Task<TorchReport> setTorch(bool enabled, float level) = 0;
    // The JPEG of the next accepted frame. Throws CaptureError (notRunning, timeout, stopped).
    [[nodiscard]] virtual QCoro::Task<QByteArray> takeJPEG() = 0;
    // Mutes the notes, fails waiting stills with `stopped`, turns the torch off and stops; never fails.
    [[nodiscard]] virtual QCoro::Task<> stop() = 0;
    // The live preview feed handed to the screens; may be null where there is none.
    [[nodiscard]] virtual QVideoSink* previewSink() const = 0;
};

} // namespace somvale
