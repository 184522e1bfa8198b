#include "fake_permissions.h"

namespace somvale::test {

QCoro::Task<bool> FakePermissions::requestAccess(CaptureMedia media) {
    requests.push_back(media);
    const bool prompting = statuses.at(media) == PermissionStatus::notDetermined;
    if (prompting)
        prompts.push_back(media);
    auto passage = gate(media).pass();
    co_await passage;
    // A prompt held while another one was answered still answers with the stored decision.
    if (statuses.at(media) == PermissionStatus::notDetermined) {
        if (undecided.count(media) != 0)
            co_return false;
        const bool allowed = promptAnswer.at(media);
        statuses[media] = allowed ? PermissionStatus::authorized : PermissionStatus::denied;
        co_return allowed;
    }
    co_return statuses.at(media) == PermissionStatus::authorized;
}

} // namespace somvale::test
