#pragma once

#include "platform/desktop/permissions.h"
#include "support/call_gate.h"

#include <map>
#include <set>
#include <vector>

namespace somvale::test {

// Camera and microphone decisions the test sets. A request while not determined is a prompt: it waits
// at the media's gate (open unless held) and then answers with `promptAnswer`, which becomes the stored
// decision; every held prompt gets the answer set when the gate is released.
class FakePermissions final : public Permissions {
public:
    // Knobs.
    std::map<CaptureMedia, PermissionStatus> statuses{
        {CaptureMedia::camera, PermissionStatus::authorized},
        {CaptureMedia::microphone, PermissionStatus::authorized}};
    std::map<CaptureMedia, bool> promptAnswer{{CaptureMedia::camera, true}, {CaptureMedia::microphone, true}};
    // Media whose prompt ends without a decision: it answers false and the status stays not determined
    // (the desktop's microphone while the sound server has not answered).
    std::set<CaptureMedia> undecided;

    // Gates: requests of either media wait here (every request, not only prompts).
    CallGate cameraGate;
    CallGate microphoneGate;

    // Records.
    mutable std::vector<CaptureMedia> statusReads;
    std::vector<CaptureMedia> requests;
    // Requests that found the status not determined.
    std::vector<CaptureMedia> prompts;

    PermissionStatus status(CaptureMedia media) const override {
        statusReads.push_back(media);
        return statuses.at(media);
    }
    QCoro::Task<bool> requestAccess(CaptureMedia media) override;

    void set(CaptureMedia media, PermissionStatus value) { statuses[media] = value; }
    CallGate& gate(CaptureMedia media) { return media == CaptureMedia::camera ? cameraGate : microphoneGate; }
};

} // namespace somvale::test
