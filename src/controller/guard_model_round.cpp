// The outcomes of a monitor round: readout, thumbnail, notes, score, records, archive and alarm.
#include "controller/guard_model.h"

#include "controller/guard_recorder.h"
#include "controller/night_audio_service.h"
#include "controller/session_log_clock.h"
#include "policies/alarm_decision.h"
#include "policies/cloud_upload_policy.h"
#include "policies/health_math.h"
#include "policies/monitor_clock.h"
#include "policies/settle_gate.h"
#include "policies/snore_fusion.h"
#include "records/archive_payload.h"
#include "records/frame_archive.h"

namespace somvale {

namespace {

const QString aimMissTag = QStringLiteral("AIM_MISS");
const QString unjudgedTag = QStringLiteral("UNJUDGED");
const QString localOnlyTag = QStringLiteral("LOCAL_ONLY");
const QString cloudPausedTag = QStringLiteral("CLOUD_PAUSED");

// The readout of a round without a cloud vote: inference 0, both other times the round time.
CaptureReadout shortReadout(Moment capturedAt, std::optional<FrameVote> vote, std::int64_t roundMs) {
    CaptureReadout readout;
    readout.capturedAt = capturedAt;
    readout.vote = vote;
    readout.inferMs = 0;
    readout.captureToJudgeMs = roundMs;
    readout.roundMs = roundMs;
    return readout;
}

} // namespace

void GuardModel::archive(const QString& result, const QString& vote, std::int64_t latencyMs,
                         std::int64_t roundMs, const QString& reason, const QByteArray& jpeg,
                         Moment capturedAt, std::int64_t promptTokens, std::int64_t completionTokens) {
    ArchivePayload payload;
    payload.capturedAt = capturedAt;
    payload.result = result;
    payload.vote = vote;
    payload.latencyMs = latencyMs;
    payload.roundMs = roundMs;
    payload.fillMode = rawValue(m_fillMode);
    payload.reason = reason;
    payload.jpeg = jpeg;
    payload.promptTokens = promptTokens;
    payload.completionTokens = completionTokens;
    FrameArchive::save(payload, m_deps.records);
}

// The steps every short outcome shares, after its readout is built.
struct GuardModel::ShortOutcome {
    CaptureReadout readout;
    std::optional<QString> note;
};

void GuardModel::showShort(const ShortOutcome& outcome, const QByteArray& payload) {
    setReadout(outcome.readout);
    setThumbnail(payload);
    setRoundNote(outcome.note);
    m_consecutiveFailures = 0;
}

void GuardModel::publishShort(const ShortOutcome& outcome, const QByteArray& payload,
                              ClockReading capturedAt) {
    showShort(outcome, payload);
    markJudgment(capturedAt.steady);
}

void GuardModel::publishAimMiss(const QByteArray& payload, ClockReading capturedAt, ClockReading started) {
    const std::int64_t round = MonitorClock::milliseconds(started.steady, steadyNow());
    const L10n text = l10n();
    ShortOutcome outcome{shortReadout(capturedAt.wall, FrameVote::uncertain, round), text.aimSoftHint()};
    outcome.readout.aimMissed = true;
    publishShort(outcome, payload, capturedAt);
    setHealth(HealthMath::score(round, round, 0));
    recordRound(
        text.logRound(SessionLogClock::precise(capturedAt.wall), text.aimSoftResult(), 0, round, round),
        aimMissTag, std::nullopt, std::nullopt, std::nullopt);
    archive(text.aimSoftResult(), aimMissTag, 0, round, text.aimSoftHint(), payload, capturedAt.wall);
    maybeAudioOnlyAlarm();
}

void GuardModel::publishUnjudged(const QByteArray& payload, ClockReading capturedAt, ClockReading started) {
    const std::int64_t round = MonitorClock::milliseconds(started.steady, steadyNow());
    const L10n text = l10n();
    ShortOutcome outcome{shortReadout(capturedAt.wall, std::nullopt, round), text.noKeyReason()};
    outcome.readout.unjudged = true;
    publishShort(outcome, payload, capturedAt);
    recordRound(text.logRound(SessionLogClock::precise(capturedAt.wall), text.unjudged(), 0, round, round),
                unjudgedTag, std::nullopt, std::nullopt, std::nullopt);
    archive(text.unjudged(), unjudgedTag, 0, round, text.noKeyReason(), payload, capturedAt.wall);
    maybeAudioOnlyAlarm();
}

void GuardModel::publishLocalOnly(const QByteArray& payload, ClockReading capturedAt, ClockReading started) {
    const std::int64_t round = MonitorClock::milliseconds(started.steady, steadyNow());
    const L10n text = l10n();
    ShortOutcome outcome{shortReadout(capturedAt.wall, FrameVote::uncertain, round), text.resumeExhausted()};
    outcome.readout.localOnly = true;
    publishShort(outcome, payload, capturedAt);
    recordRound(
        text.logRound(SessionLogClock::precise(capturedAt.wall), text.localOnlyResult(), 0, round, round),
        localOnlyTag, QStringLiteral("resume_exhausted"), std::nullopt, std::nullopt);
    m_recorder->recordDetail(text.telemetry(-1, -1));
    maybeAudioOnlyAlarm();
}

void GuardModel::publishCircuitSkip(const QByteArray& payload, ClockReading capturedAt,
                                    ClockReading started) {
    const std::int64_t round = MonitorClock::milliseconds(started.steady, steadyNow());
    const L10n text = l10n();
    // A skipped round judged nothing. Counted as a judgment, it kept a cloud that stays down from ever
    // tripping the guard or its watchdog; it counts as a failed judgment instead, and nothing else changes.
    showShort({shortReadout(capturedAt.wall, FrameVote::uncertain, round), text.circuitLocal()}, payload);
    recordRound(text.circuitLocal(), std::nullopt, QStringLiteral("circuit_skip"), std::nullopt,
                std::nullopt);
    m_recorder->recordDetail(text.telemetry(-1, -1));
    noteJudgmentFailure(nullptr);
    maybeAudioOnlyAlarm();
}

void GuardModel::publishCloudPaused(const QByteArray& payload, ClockReading capturedAt,
                                    ClockReading started) {
    // While uploads are paused, the last cloud vote stands for this round.
    const bool lastOff = m_cloudMemory.load(capturedAt.wall).lastCloudWasMaskOff;
    const std::int64_t round = MonitorClock::milliseconds(started.steady, steadyNow());
    ShortOutcome outcome{
        shortReadout(capturedAt.wall, lastOff ? FrameVote::maskOff : FrameVote::uncertain, round),
        std::nullopt};
    outcome.readout.alarmed = lastOff;
    outcome.readout.cloudPaused = true;
    publishShort(outcome, payload, capturedAt);
    // A standing mask-off is recorded as one; otherwise the round is a paused one.
    const L10n text = l10n();
    const QString result = lastOff ? text.resultLabel(FrameVote::maskOff, true) : text.pausedResult();
    const QString tag = lastOff ? rawValue(FrameVote::maskOff) : cloudPausedTag;
    recordRound(text.logRound(SessionLogClock::precise(capturedAt.wall), result, 0, round, round), tag,
                std::nullopt, std::nullopt, std::nullopt);
    // A standing mask-off rings again once the settle minute is over; the alarm goes first, the
    // archive's writes after it.
    if (lastOff && maskAlarmArmed(capturedAt.steady))
        beginAlarm(text.pausedAlarm());
    archive(result, tag, 0, round, lastOff ? text.pausedAlarm() : text.pausedReason(), payload,
            capturedAt.wall);
}

void GuardModel::publishClassified(const CloudClassification& answer, const QByteArray& jpeg,
                                   ClockReading capturedAt, SteadyMoment classifyStarted,
                                   ClockReading started) {
    rememberClassificationQuota(answer);
    // The round's three times, all to the same instant.
    const SteadyMoment at = steadyNow();
    const std::int64_t inferMs = MonitorClock::milliseconds(classifyStarted, at);
    const std::int64_t captureToJudgeMs = MonitorClock::milliseconds(capturedAt.steady, at);
    const std::int64_t roundMs = MonitorClock::milliseconds(started.steady, at);
    // Inside the settle minute the votes do not build toward an alarm.
    const bool armed = maskAlarmArmed(capturedAt.steady);
    if (!armed)
        m_debouncer.reset();
    // The debouncer decides whether the camera's run of votes rings.
    const bool cameraAlarm = armed ? m_debouncer.onVote(answer.vote) : false;
    const L10n text = l10n();
    const SnoreSnapshot snapshot = m_deps.nightAudio->snapshot();
    setSnoreHint(text.snoreLine(snapshot));
    const QString reason = text.cloudReason(answer.vote, answer.raw);
    // The camera's decision and confirmed snoring together decide the alarm.
    const AlarmDecision decision =
        armed ? SnoreFusion::fuse(cameraAlarm, answer.vote, snapshot.state == SnoreListenState::confirmed,
                                  snapshot.confirmedForMs)
              : AlarmDecision::quiet();
    // Confirmed snoring that has not lasted long enough yet: the line says how long is left.
    if (const auto* pending = decision.as<AlarmDecision::PendingSnore>())
        setSnoreHint(text.snorePending(pending->elapsedSeconds, pending->needSeconds, m_snoreHint));
    const bool alarmed = decision.shouldAlarm();
    CaptureReadout readout;
    readout.capturedAt = capturedAt.wall;
    readout.vote = answer.vote;
    readout.raw = answer.raw;
    readout.alarmed = alarmed;
    readout.inferMs = inferMs;
    readout.captureToJudgeMs = captureToJudgeMs;
    readout.roundMs = roundMs;
    setReadout(readout);
    setThumbnail(jpeg);
    setRoundNote(std::nullopt);
    m_consecutiveFailures = 0;
    markJudgment(capturedAt.steady);
    setHealth(HealthMath::score(captureToJudgeMs, roundMs, 0));
    const QString result = text.resultLabel(answer.vote, alarmed);
    // Token usage, when the cloud reported any.
    if (answer.promptTokens >= 0 || answer.completionTokens >= 0)
        m_recorder->recordDetail(QStringLiteral("usage prompt=") + QString::number(answer.promptTokens) +
                                 QStringLiteral(" completion=") + QString::number(answer.completionTokens));
    m_recorder->recordDetail(text.telemetry(answer.promptTokens, answer.completionTokens));
    // Donation has no upload address yet: the line says this still was not sent.
    if (imageDonationEnabled())
        record(text.donationPending());
    recordRound(
        text.logRound(SessionLogClock::precise(capturedAt.wall), result, inferMs, captureToJudgeMs, roundMs),
        rawValue(answer.vote), std::nullopt, std::nullopt, std::nullopt);
    // A ringing alarm needs a fresh run of mask-off votes before the camera can ring again. The alarm
    // starts before the still is archived: nothing the archive writes may hold up waking the sleeper.
    if (alarmed) {
        m_debouncer.reset();
        beginAlarm(text.decisionLine(decision, reason));
    }
    archive(result, rawValue(answer.vote), inferMs, roundMs, reason, jpeg, capturedAt.wall,
            answer.promptTokens, answer.completionTokens);
}

void GuardModel::considerAutoResume(const QList<float>& signature, Moment at) {
    // A changed scene while paused may resume uploads.
    const SceneChangePolicy::Outcome observed = SceneChangePolicy::observe(m_sceneWatch, signature);
    m_sceneWatch = observed.watch;
    if (!observed.fired)
        return;
    // The scene changed: try to resume, within the day's budget.
    const CloudResume answer = m_cloudMemory.resume(at);
    const L10n text = l10n();
    switch (answer.kind()) {
    case CloudResume::Kind::accepted: {
        m_sceneWatch = SceneWatch();
        publishCloud(answer.state());
        const QString line = text.autoResumed(CloudUploadPolicy::remaining(answer.state()));
        setRoundNote(line);
        record(line, QStringLiteral("upload"));
        break;
    }
    case CloudResume::Kind::denied:
        publishCloud(answer.state());
        setRoundNote(text.resumeExhausted());
        record(text.resumeExhausted(), QStringLiteral("upload"));
        break;
    case CloudResume::Kind::alreadyOn:
        m_sceneWatch = SceneWatch();
        publishCloud(answer.state());
        break;
    }
}

void GuardModel::noteMaskSeen(FrameVote vote) {
    switch (vote) {
    case FrameVote::maskOn:
        ++m_maskOnStreak;
        if (m_maskOnStreak == SettleGate::sustainedMaskOnFrames)
            record(l10n().maskSeenWhileSettling());
        break;
    case FrameVote::uncertain:
        break;
    case FrameVote::maskOff:
    case FrameVote::noPerson:
        m_maskOnStreak = 0;
        break;
    }
}

void GuardModel::noteContinuousWear(FrameVote vote, bool armed, SteadyMoment steadyAt) {
    const ContinuousWearPolicy::Outcome observed =
        ContinuousWearPolicy::observe(m_wearState, vote, armed, steadyAt);
    m_wearState = observed.state;
    // A wear stretch that ended takes its note with it.
    if (!m_wearState.startedAt)
        setLongWearNote(std::nullopt);
    // Twelve hours of wear without a break brings the reminder.
    if (const auto worn = observed.effect.wornFor())
        deliverLongWearReminder(*worn);
}

} // namespace somvale
