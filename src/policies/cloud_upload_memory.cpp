/*
 * Runs each upload rule as a read, change and write on the preferences. The note and resume
 * operations start from load, so the rule sees a state already rolled to `now`, and then store
 * what CloudUploadPolicy returns. No state is cached here, so each call begins with what the store
 * holds.
 */
#include "cloud_upload_memory.h"

#include <algorithm>

namespace somvale {

namespace {
namespace Key {
// These names identify values kept between runs; under a changed name the old value would no
// longer be found, and uploading would read as enabled again.
const QString enabled = QStringLiteral("cloud_upload_enabled");
const QString streak = QStringLiteral("cloud_mask_off_streak");
const QString resumes = QStringLiteral("cloud_resume_used");
const QString day = QStringLiteral("cloud_resume_day");
const QString lastOff = QStringLiteral("cloud_last_mask_off");
} // namespace Key
} // namespace

CloudUploadMemory::CloudUploadMemory(Preferences& defaults)
    : m_defaults(defaults) {}

CloudUploadState CloudUploadMemory::load(Moment now) {
    const CloudUploadState stored = read();
    const CloudUploadState rolled = CloudUploadPolicy::roll(stored, now);
    // Skips the write when nothing rolled, so repeated loads within the same state leave the store
    // alone.
    if (rolled != stored)
        write(rolled);
    return rolled;
}

CloudUploadState CloudUploadMemory::noteAimInvalid(Moment now) {
    const CloudUploadState next = CloudUploadPolicy::onAimInvalid(load(now), now);
    write(next);
    return next;
}

CloudUploadState CloudUploadMemory::noteCloud(FrameVote vote, Moment now) {
    const CloudUploadState next = CloudUploadPolicy::onCloudVote(load(now), vote, now);
    write(next);
    return next;
}

CloudResume CloudUploadMemory::resume(Moment now) {
    const CloudResume answer = CloudUploadPolicy::resume(load(now), now);
    // Stored whatever the answer is, so the caller has nothing to save.
    write(answer.state());
    return answer;
}

CloudUploadState CloudUploadMemory::read() const {
    CloudUploadState state;
    // A fresh installation uploads: only an absent key reads as enabled. Anything stored under it
    // reads as the store's boolean, so a value of another type reads as false.
    state.uploadEnabled =
        !m_defaults.contains(Key::enabled) || m_defaults.boolValue(Key::enabled).value_or(false);
    // A negative stored count, such as -3, reads as 0, as does one the store cannot give as an
    // integer.
    state.consecutiveMaskOff = std::max<std::int64_t>(0, m_defaults.intValue(Key::streak).value_or(0));
    state.resumesUsed = std::max<std::int64_t>(0, m_defaults.intValue(Key::resumes).value_or(0));
    state.resumeDay = m_defaults.stringValue(Key::day).value_or(QString());
    state.lastCloudWasMaskOff = m_defaults.boolValue(Key::lastOff).value_or(false);
    return state;
}

// Writes all five values each time, including the enabled flag, so the default for an absent key
// matters only until the first write.
void CloudUploadMemory::write(const CloudUploadState& state) {
    m_defaults.setInt(Key::streak, state.consecutiveMaskOff);
    m_defaults.setBool(Key::enabled, state.uploadEnabled);
    m_defaults.setInt(Key::resumes, state.resumesUsed);
    m_defaults.setString(Key::day, state.resumeDay);
    m_defaults.setBool(Key::lastOff, state.lastCloudWasMaskOff);
}

} // namespace somvale
