#pragma once

#include <QCoroTask>

namespace somvale {

// The authorisation of a capture device for this program. On a desktop, restricted means that no such
// device exists, and denied that devices exist but none may be opened.
enum class PermissionStatus { notDetermined, restricted, denied, authorized };

enum class CaptureMedia { camera, microphone };

// The controller may rely on: status() is cheap enough to ask on every redraw and never prompts;
// requestAccess() prompts only while the status is not determined, otherwise answers at once with the
// stored decision (true only for authorized); it resumes on the caller's thread through the event queue.
class Permissions {
public:
    virtual ~Permissions() = default;

    [[nodiscard]] virtual PermissionStatus status(CaptureMedia media) const = 0;
    [[nodiscard]] virtual QCoro::Task<bool> requestAccess(CaptureMedia media) = 0;
};

} // namespace somvale
