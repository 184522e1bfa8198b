#pragma once

#include "core/moment.h"
#include "frame_vote.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>

namespace somvale {

struct CloudUploadState {
    // Mask-off cloud votes in a row since the last other vote.
    std::int64_t consecutiveMaskOff = 0;
    bool uploadEnabled = true;
    // Resumes spent in the sleep day `resumeDay`.
    std::int64_t resumesUsed = 0;
    // The sleep-day key that `resumesUsed` belongs to; empty before the first use.
    QString resumeDay;
    bool lastCloudWasMaskOff = false;

    friend bool operator==(const CloudUploadState&, const CloudUploadState&) = default;
};

// The answer to a resume request; every case carries the new state.
class CloudResume {
public:
    enum class Kind { accepted, denied, alreadyOn };

    [[nodiscard]] static CloudResume accepted(CloudUploadState state) {
        return {Kind::accepted, std::move(state)};
    }
    [[nodiscard]] static CloudResume denied(CloudUploadState state) {
        return {Kind::denied, std::move(state)};
    }
    [[nodiscard]] static CloudResume alreadyOn(CloudUploadState state) {
        return {Kind::alreadyOn, std::move(state)};
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const CloudUploadState& state() const { return m_state; }

    friend bool operator==(const CloudResume&, const CloudResume&) = default;

private:
    CloudResume(Kind kind, CloudUploadState state)
        : m_kind(kind)
        , m_state(std::move(state)) {}
    Kind m_kind;
    CloudUploadState m_state;
};

// The upload pause: ten mask-off cloud votes in a row stop uploads until a resume; ten resumes per
// sleep day. A sleep day runs from noon to noon in Shanghai time, whatever the machine's own zone.
namespace CloudUploadPolicy {

inline constexpr std::int64_t maskOffStop = 10;
inline constexpr std::int64_t dailyResumeLimit = 10;

// The sleep-day key "yyyy-MM-dd" of the noon that opens the moment's night, in "Asia/Shanghai"
// (a fixed +08:00 when the system does not know that zone).
[[nodiscard]] QString dayKey(Moment moment);
// The same in the given zone; an invalid zone means the fixed +08:00.
[[nodiscard]] QString dayKey(Moment moment, const QTimeZone& zone);

[[nodiscard]] std::int64_t remaining(const CloudUploadState& state);
// Moves the state into the moment's sleep day: a new day refills the resumes, nothing else.
[[nodiscard]] CloudUploadState roll(const CloudUploadState& state, Moment now);
// An aim miss neither counts toward nor breaks a mask-off run.
[[nodiscard]] CloudUploadState onAimInvalid(const CloudUploadState& state, Moment now);
[[nodiscard]] CloudUploadState onCloudVote(const CloudUploadState& state, FrameVote vote, Moment now);
[[nodiscard]] CloudResume resume(const CloudUploadState& state, Moment now);

} // namespace CloudUploadPolicy

} // namespace somvale
