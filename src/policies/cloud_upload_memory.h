#pragma once

#include "cloud_upload_policy.h"
#include "platform/files/preferences.h"

namespace somvale {

// The upload pause kept in the user preferences: every operation reads the five keys, advances the
// state by the upload rules and writes it back, synchronously on the caller's thread. The store
// must outlive the memory.
class CloudUploadMemory final {
public:
    explicit CloudUploadMemory(Preferences& defaults);

    [[nodiscard]] Preferences& defaults() const { return m_defaults; }

    // The stored state rolled to the moment's sleep day; written back only when rolling changed it.
    CloudUploadState load(Moment now);
    CloudUploadState noteAimInvalid(Moment now);
    CloudUploadState noteCloud(FrameVote vote, Moment now);
    CloudResume resume(Moment now);

private:
    [[nodiscard]] CloudUploadState read() const;
    void write(const CloudUploadState& state);

    Preferences& m_defaults;
};

} // namespace somvale
