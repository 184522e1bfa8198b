/*
 * Pure functions over CloudUploadState: each takes the old state by reference and returns a new
 * one, so a caller must keep the result. Votes and resume requests first pass through roll, which
 * compares the stored day key with the key of now and refills the resumes when they differ. A run
 * of mask-off votes then pauses uploads, and resume ends the pause at the cost of one resume.
 */
#include "cloud_upload_policy.h"

#include "core/saturating.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace somvale::CloudUploadPolicy {

namespace {

constexpr int fixedShanghaiOffsetSeconds = 8 * 3600;

const QTimeZone& shanghai() {
    static const QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));
    return zone;
}

} // namespace

QString dayKey(Moment moment) {
    return dayKey(moment, shanghai());
}

QString dayKey(Moment moment, const QTimeZone& zone) {
    const QTimeZone z = zone.isValid() ? zone : QTimeZone(fixedShanghaiOffsetSeconds);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(moment.millisecondsSince1970(), z);
    // Components that cannot be had print as 0.
    if (!local.isValid())
        return QStringLiteral("0000-00-00");
    // Some zones skip midnight at a clock change, so this time may not exist there; the moment
    // itself then serves as the base.
    QDateTime base(local.date(), QTime(0, 0), z);
    if (!base.isValid())
        base = local;
    // Before noon the moment belongs to the night that opened the previous day.
    if (local.time().hour() < 12) {
        // At 11:59 on 1 March 2025 the key is 2025-02-28, and from 12:00 it is 2025-03-01.
        const QDateTime previous = base.addDays(-1);
        if (previous.isValid())
            base = previous;
    }
    const QDate date = base.date();
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// Reads the state as it stands, without rolling it: for today's count, roll first.
std::int64_t remaining(const CloudUploadState& state) {
    std::int64_t left = 0;
    // Only a hugely negative resumesUsed can overflow here, so the largest value is the right
    // bound.
    if (__builtin_sub_overflow(dailyResumeLimit, state.resumesUsed, &left))
        return std::numeric_limits<std::int64_t>::max();
    return std::max<std::int64_t>(0, left);
}

CloudUploadState roll(const CloudUploadState& state, Moment now) {
    const QString today = dayKey(now);
    // The empty key of a state never rolled differs too, so the first use stores today's key.
    if (state.resumeDay == today)
        return state;
    CloudUploadState next = state;
    next.resumesUsed = 0;
    next.resumeDay = today;
    return next;
}

CloudUploadState onAimInvalid(const CloudUploadState& state, Moment now) {
    return roll(state, now);
}

CloudUploadState onCloudVote(const CloudUploadState& state, FrameVote vote, Moment now) {
    CloudUploadState next = roll(state, now);
    // Votes are not counted while paused.
    if (!next.uploadEnabled)
        return next;
    if (vote == FrameVote::maskOff) {
        next.consecutiveMaskOff = saturatingAdd(next.consecutiveMaskOff, 1);
        next.lastCloudWasMaskOff = true;
        if (next.consecutiveMaskOff >= maskOffStop)
            next.uploadEnabled = false;
    } else {
        next.consecutiveMaskOff = 0;
        next.lastCloudWasMaskOff = false;
    }
    return next;
}

CloudResume resume(const CloudUploadState& state, Moment now) {
    CloudUploadState next = roll(state, now);
    // Tested before the limit, so asking while uploads are on costs nothing and is never denied.
    if (next.uploadEnabled)
        return CloudResume::alreadyOn(next);
    if (next.resumesUsed >= dailyResumeLimit)
        return CloudResume::denied(next);
    next.uploadEnabled = true;
    // Left at 10, the run would reach 11 on the next mask-off vote and pause uploads again at
    // once.
    next.consecutiveMaskOff = 0;
    next.lastCloudWasMaskOff = false;
    next.resumesUsed = saturatingAdd(next.resumesUsed, 1);
    return CloudResume::accepted(next);
}

} // namespace somvale::CloudUploadPolicy
