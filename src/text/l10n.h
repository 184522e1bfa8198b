#pragma once

#include "platform/audio/sound_output_state.h"
#include <QString>
#include <QStringView>

#include "core/gateway_quota.h"
#include "core/interface_enums.h"
#include "platform/files/info_dictionary.h"
#include "policies/frame_vote.h"

#include <cstdint>
#include <exception>
#include <optional>

namespace somvale {

namespace AppSecrets {
struct CloudFindings;
}

class AlarmDecision;
class CaptureError;
class InfoDictionary;
class MiniMaxError;
class RelayError;
struct CaptureReadout;
struct SnoreSnapshot;

// The app's text catalogue: every label, note, notification and session-log line in Chinese or English.
// Each member holds its two literals side by side and returns the one of the catalogue's language;
// there is no lookup table and no fallback from one language to the other. Composed texts are plain
// concatenation (never a format string: server texts and replies may hold "%1"), numbers in plain
// decimal. A catalogue is one small field, so callers build a fresh one for every use.
class L10n {
public:
    explicit L10n(AppLanguage language) : m_language(language) {}

    [[nodiscard]] AppLanguage language() const { return m_language; }
    void setLanguage(AppLanguage language) { m_language = language; }

    // Texts that read the same in both languages.
    [[nodiscard]] QString brand() const;
    [[nodiscard]] QString batteryPercent(std::int64_t percent) const;
    [[nodiscard]] QString telemetry(std::int64_t prompt, std::int64_t completion) const;
    // The short version and build number from the build-time values: "1.3 (27)", "0.4.2" without either.
    [[nodiscard]] QString appVersionLabel(const InfoDictionary& info) const;
    // The brand and the version label, as the home screen's footer shows them.
    [[nodiscard]] QString versionFooter(const InfoDictionary& info) const;

    // Home screen.
    [[nodiscard]] QString appName() const;
    [[nodiscard]] QString disclaimer() const;
    [[nodiscard]] QString foregroundLimit() const;
    [[nodiscard]] QString start() const;
    [[nodiscard]] QString stop() const;
    [[nodiscard]] QString stopSound() const;
    // Where "Stop the sound" was, after it was pressed and for the rest of the night.
    [[nodiscard]] QString soundStoppedHere() const;
    // Before a night when no still can be judged: why (the cloud's reasons) and where the key goes
    // (the secrets file as the user would type it, "~" for the home folder).
    [[nodiscard]] QString noJudgeNotice(const QString& reasons, const QString& secretsFile) const;
    [[nodiscard]] QString lastCaptureTitle() const;
    [[nodiscard]] QString capturedLabel() const;
    [[nodiscard]] QString resultWord() const;
    [[nodiscard]] QString takingFirst() const;
    [[nodiscard]] QString settleDetail() const;
    [[nodiscard]] QString settleDone() const;
    [[nodiscard]] QString maskSeenWhileSettling() const;
    [[nodiscard]] QString aimAtPillow() const;
    [[nodiscard]] QString aimPreviewButton() const;
    [[nodiscard]] QString resumeUpload() const;

    // The status headline. failures counts the consecutive failed rounds; vote and the two flags are those
    // of the last readout (none yet: no vote, both false). Only a guarding phase looks at them.
    [[nodiscard]] QString headline(GuardPhase phase, bool alarming, std::int64_t failures,
                                   std::optional<FrameVote> vote, bool unjudged, bool aimMissed = false) const;
    // The status paragraph; a given reason is used even when empty, only an absent one falls back.
    [[nodiscard]] QString detail(GuardPhase phase, FillLightMode mode, bool torchOn, std::int64_t interval,
                                 bool alarming, const std::optional<QString>& reason,
                                 const std::optional<QString>& snore) const;
    [[nodiscard]] QString settleHeadline(std::int64_t secondsLeft) const;
    [[nodiscard]] QString uploadNote(bool hasKey) const;
    [[nodiscard]] QString latencyLine(const CaptureReadout& readout) const;
    // The latency line's values without its leading label, for a row that has its own label.
    [[nodiscard]] QString latencyValue(const CaptureReadout& readout) const;
    [[nodiscard]] QString lastJudgment(std::int64_t seconds) const;
    [[nodiscard]] QString resumeRemaining(std::int64_t count) const;

    // Settings panel.
    [[nodiscard]] QString settingsClosed() const;
    [[nodiscard]] QString sectionLight() const;
    [[nodiscard]] QString sectionPhone() const;
    [[nodiscard]] QString sectionPermissions() const;
    [[nodiscard]] QString languageLabel() const;
    [[nodiscard]] QString intervalLabel() const;
    [[nodiscard]] QString brightnessLabel() const;
    // The torch's switch and hint promise a level only where the torch takes one.
    [[nodiscard]] QString torchSwitch(bool levelSupported) const;
    [[nodiscard]] QString torchLevelLabel() const;
    [[nodiscard]] QString torchHint(bool levelSupported) const;
    // The cloud status line while the relay is in use, naming the host the stills actually go to.
    [[nodiscard]] QString relayStatus(const QString& relayHost) const;
    // The cloud status line while the relay is off, with and without a language-model key.
    // The key's line names the address the stills go to (without its user information).
    [[nodiscard]] QString keyStatusReady(const QString& address) const;
    [[nodiscard]] QString keyStatusEmpty() const;
    [[nodiscard]] QString micButton() const;
    [[nodiscard]] QString notifyButton() const;

    // Settings pages.
    [[nodiscard]] QString healthTitle() const;
    [[nodiscard]] QString calibrateTitle() const;
    [[nodiscard]] QString logsTitle() const;
    [[nodiscard]] QString healthComingSoon() const;
    [[nodiscard]] QString baselineComingSoon() const;
    [[nodiscard]] QString sampleWhileGuarding() const;
    [[nodiscard]] QString captureSample() const;
    [[nodiscard]] QString refreshSamples() const;
    [[nodiscard]] QString samplesEmpty() const;
    [[nodiscard]] QString logsComingSoon() const;
    [[nodiscard]] QString logsEmpty() const;
    [[nodiscard]] QString logsDiskTitle() const;
    // The event file's hint, naming the file where it really is.
    [[nodiscard]] QString logsDiskHint(const QString& filePath) const;
    [[nodiscard]] QString logsDiskEmpty() const;

    // Phone-status rows and their values.
    [[nodiscard]] QString rowVersion() const;
    [[nodiscard]] QString rowPhase() const;
    [[nodiscard]] QString rowFill() const;
    [[nodiscard]] QString rowTorch() const;
    [[nodiscard]] QString rowCamera() const;
    [[nodiscard]] QString rowDevice() const;
    [[nodiscard]] QString rowBattery() const;
    [[nodiscard]] QString rowHealth() const;
    [[nodiscard]] QString rowInterval() const;
    [[nodiscard]] QString rowLastResult() const;
    [[nodiscard]] QString rowCaptureTime() const;
    [[nodiscard]] QString rowLatency() const;
    [[nodiscard]] QString rowSnore() const;
    [[nodiscard]] QString rowSoundOutput() const;
    [[nodiscard]] QString rowKey() const;
    [[nodiscard]] QString healthPending() const;
    [[nodiscard]] QString keyYes() const;
    [[nodiscard]] QString relayShort() const;
    [[nodiscard]] QString keyNo() const;
    // The status page's key row while the relay is off.
    [[nodiscard]] QString keyYesRelayOff() const;
    [[nodiscard]] QString keyNoRelayOff() const;
    [[nodiscard]] QString cameraAllowed() const;
    // Video devices exist, but none may be opened.
    [[nodiscard]] QString cameraBlocked() const;
    [[nodiscard]] QString cameraNoneFound() const;
    [[nodiscard]] QString cameraNotAsked() const;
    [[nodiscard]] QString valueUnknown() const;
    [[nodiscard]] QString torchOffNow() const;
    [[nodiscard]] QString batteryUnknown() const;

    // Permission notes.
    [[nodiscard]] QString micGranted() const;
    [[nodiscard]] QString micDenied() const;
    // The sound server lists no microphone; with and without a cloud that still judges the stills.
    [[nodiscard]] QString micNone() const;
    [[nodiscard]] QString micNoneNoCloud() const;
    [[nodiscard]] QString micNotKnownYet() const;
    [[nodiscard]] QString notifyGranted() const;
    [[nodiscard]] QString notifyDenied() const;
    // When the siren cannot play either, the notification note makes no promise for it.
    [[nodiscard]] QString notifyDeniedAlone() const;
    [[nodiscard]] QString sirenNoOutput() const;
    // The status page's value for the sound output.
    [[nodiscard]] QString soundOutputValue(SoundOutputState state) const;
    // Why the camera did not start: no video device at all, or no rights on the ones there are.
    [[nodiscard]] QString cameraNotFound() const;
    [[nodiscard]] QString cameraNoRights() const;

    // A torch report's status or error in the catalogue's language: the capture devices' fixed texts
    // (TorchTexts), their level status, and a system message passed through unchanged.
    [[nodiscard]] QString torchText(const QString& deviceText) const;
    // Why the app posts notifications, when the build names no purpose of its own.
    [[nodiscard]] QString notificationPurpose() const;

    [[nodiscard]] QString fillName(FillLightMode mode) const;
    // The rear mode's hint names the torch level's slider only where the torch takes a level.
    [[nodiscard]] QString fillHint(FillLightMode mode, bool torchLevelSupported) const;
    // One label-and-value line; the value is trimmed, an empty one reads as valueUnknown.
    [[nodiscard]] QString pair(const QString& label, const QString& value) const;

    // Results and reasons of a round.
    [[nodiscard]] QString unjudged() const;
    [[nodiscard]] QString noKeyReason() const;
    [[nodiscard]] QString sampleUnjudgedReason() const;
    // A listed sample whose sidecar names no result.
    [[nodiscard]] QString sampleFallbackResult() const;
    [[nodiscard]] QString aimSoftResult() const;
    [[nodiscard]] QString aimSoftHint() const;
    [[nodiscard]] QString pausedResult() const;
    [[nodiscard]] QString pausedReason() const;
    [[nodiscard]] QString pausedAlarm() const;
    [[nodiscard]] QString localOnlyResult() const;
    [[nodiscard]] QString resumeExhausted() const;
    [[nodiscard]] QString waitingFrame() const;

    // Notes of the night.
    [[nodiscard]] QString resumeAlready() const;
    [[nodiscard]] QString relayFallback() const;
    [[nodiscard]] QString cloudProbe() const;
    [[nodiscard]] QString circuitLocal() const;
    [[nodiscard]] QString circuitOpened() const;
    [[nodiscard]] QString circuitClosed() const;
    [[nodiscard]] QString gatewayQuotaRetry() const;
    [[nodiscard]] QString gatewayQuotaSoftUnknown() const;
    [[nodiscard]] QString donationPending() const;
    [[nodiscard]] QString longWearTitle() const;
    [[nodiscard]] QString guardInterrupted() const;
    [[nodiscard]] QString guardFailedTitle() const;
    [[nodiscard]] QString guardStalled() const;

    // A result as the frame archive stores it, in whichever language it was written, in the catalogue's
    // language; a text that is no result of this catalogue's is kept as it is.
    [[nodiscard]] QString storedResult(const QString& stored) const;
    // The short result of a judged still; an alarmed still reads as mask off whatever its vote.
    [[nodiscard]] QString resultLabel(FrameVote vote, bool alarmed) const;
    // The reason line of a judged still; the trimmed reply is shown only for an uncertain vote.
    [[nodiscard]] QString cloudReason(FrameVote vote, const QString& raw) const;
    [[nodiscard]] QString snoreLine(const SnoreSnapshot& snapshot) const;
    // The summary that begins an alarm; fallback is the reason of the still just judged (or the latest
    // reason, or waitingFrame, on the snore-only check between rounds).
    [[nodiscard]] QString decisionLine(const AlarmDecision& decision, const QString& fallback) const;
    [[nodiscard]] QString snorePending(std::int64_t elapsed, std::int64_t need, const QString& base) const;
    [[nodiscard]] QString resumeAccepted(std::int64_t left) const;
    [[nodiscard]] QString autoResumed(std::int64_t left) const;
    [[nodiscard]] QString uploadStopped(std::int64_t streak, std::int64_t left) const;
    // Never shows fewer than the 12 hours that raise the reminder.
    [[nodiscard]] QString longWearReminder(std::int64_t hours) const;
    [[nodiscard]] QString gatewayQuotaSoftEmpty(const GatewayQuota& quota) const;
    [[nodiscard]] QString gatewayQuotaLow(const GatewayQuota& quota) const;

    // Session-log lines and notifications.
    [[nodiscard]] QString logOpened() const;
    [[nodiscard]] QString logStarted() const;
    [[nodiscard]] QString logStopped() const;
    // A night stopped while its alarm sounded: the rest of that night is not guarded.
    [[nodiscard]] QString logStoppedDuringAlarm() const;
    [[nodiscard]] QString logLeft() const;
    [[nodiscard]] QString logLeftLight() const;
    [[nodiscard]] QString logResumedAfterInactive() const;
    [[nodiscard]] QString logCameraNotFound() const;
    [[nodiscard]] QString logCameraNoRights() const;
    [[nodiscard]] QString logTorchOff() const;
    [[nodiscard]] QString logAlarmStopped() const;
    [[nodiscard]] QString logAlarmSilent() const;
    [[nodiscard]] QString cameraResumed() const;
    [[nodiscard]] QString appWillStop() const;
    // The program ends because its display server went away.
    [[nodiscard]] QString appWillStopDisplayGone() const;
    [[nodiscard]] QString notifyAlarmTitle() const;
    [[nodiscard]] QString notifyAlarmBody() const;
    // The night ends because the machine goes to sleep (this platform's leaving of the foreground).
    [[nodiscard]] QString notifySleptTitle() const;
    [[nodiscard]] QString notifySleptBody() const;
    // After waking from that sleep.
    [[nodiscard]] QString notifyWokeTitle() const;
    [[nodiscard]] QString notifyWokeBody() const;
    [[nodiscard]] QString logWokeNewNight() const;
    // An automatic start left no night running and is tried again (`attempt` counts the first as 1).
    [[nodiscard]] QString logAutoStartRetry(int attempt) const;
    // The records' writes wait on a slow disk (`waiting` of them), and later keep up again, with what
    // was given up meanwhile.
    [[nodiscard]] QString logRecordsBehind(int waiting) const;
    [[nodiscard]] QString logRecordsCaughtUp(int droppedStills, int droppedEventLines) const;
    // A language-model key given while the program runs (secrets.json written or fixed) is now used.
    [[nodiscard]] QString logKeyInUse() const;

    // The question when the window is closed during a night.
    [[nodiscard]] QString closeDuringNightTitle() const;
    [[nodiscard]] QString closeDuringNightBody() const;
    [[nodiscard]] QString keepGuarding() const;
    [[nodiscard]] QString stopAndQuit() const;

    [[nodiscard]] QString logFill(FillLightMode mode) const;
    // The torch report's status, trimmed and in the catalogue's language; an empty one reads as torchOffNow.
    [[nodiscard]] QString logTorchOn(const QString& status) const;
    [[nodiscard]] QString logMic(bool granted) const;
    [[nodiscard]] QString logMicNone() const;
    [[nodiscard]] QString logMicNotKnownYet() const;
    [[nodiscard]] QString logMicAppeared() const;
    // The microphone went during the night (the system's reason), and came back (through the
    // microphone the server describes so; an empty description names none).
    [[nodiscard]] QString logMicLost(const QString& reason) const;
    [[nodiscard]] QString logMicListeningAgain(const QString& microphone = {}) const;
    // The night's first microphone is back and listens again, after another stood in for it.
    [[nodiscard]] QString logMicSwitchedBack(const QString& microphone) const;
    // The microphone was muted, and unmuted, during the night.
    [[nodiscard]] QString logMicMuted(const QString& microphone) const;
    [[nodiscard]] QString logMicUnmuted(const QString& microphone) const;
    [[nodiscard]] QString logNotify(bool granted) const;
    [[nodiscard]] QString logNotifyFailed(const QString& message) const;
    [[nodiscard]] QString logSirenNoOutput() const;
    // Neither the siren nor a notification can reach the sleeper.
    [[nodiscard]] QString logNobodyReached() const;
    [[nodiscard]] QString logRound(const QString& time, const QString& result, std::int64_t inferMs,
                                   std::int64_t captureToJudgeMs, std::int64_t roundMs) const;
    [[nodiscard]] QString logAlarm(const QString& reason) const;
    // The result is kept as given, blanks included.
    [[nodiscard]] QString logSample(const QString& result) const;
    [[nodiscard]] QString volumeLow(std::int64_t percent) const;
    [[nodiscard]] QString cameraInterrupted(const QString& detail) const;
    [[nodiscard]] QString cameraRuntime(const QString& detail) const;

    // What a night can detect and wake with.
    [[nodiscard]] QString rowCloudProblem() const;
    [[nodiscard]] QString reasonNoKey() const;
    [[nodiscard]] QString reasonSecretsIgnored(const IgnoredFile& file) const;
    [[nodiscard]] QString reasonRelayUnusable(const QString& value, bool plainHttp) const;
    [[nodiscard]] QString reasonEndpointRefused(const QString& value) const;
    // Every reason the configuration keeps a part of the cloud from use, joined; none when there is none.
    [[nodiscard]] std::optional<QString> cloudProblem(const AppSecrets::CloudFindings& findings) const;
    [[nodiscard]] QString nothingDetectsTitle() const;
    // No still can be judged, for `reasons`, and no microphone listens.
    [[nodiscard]] QString nothingDetects(const QString& reasons) const;
    [[nodiscard]] QString nothingWakesTitle() const;
    // The night stopped judging stills mid-way (rounds that fail, or a stall), for `reason`.
    [[nodiscard]] QString stillsUnjudged(const QString& reason) const;
    // Why rounds fail, in words: the failure's kind and status, never the server's own text; no error
    // is a cloud set aside after its failures.
    [[nodiscard]] QString unjudgedReason(const std::exception_ptr& error) const;
    [[nodiscard]] QString unjudgedReasonStall() const;
    // One line each when a warning's cause has gone.
    [[nodiscard]] QString logStillsJudgedAgain() const;
    [[nodiscard]] QString logDetectsAgain() const;
    [[nodiscard]] QString logWakesAgain() const;
    // The output exists and is muted (or at zero volume): the siren would play unheard.
    [[nodiscard]] QString sirenMuted() const;
    [[nodiscard]] QString logSirenMuted() const;
    // Neither a heard siren nor a notification can reach the sleeper, the output being muted.
    [[nodiscard]] QString logNobodyHears() const;
    // The output is muted: notifications are allowed, but their sound is muted as well.
    [[nodiscard]] QString logNobodyHearsMuted() const;
    // The siren's output, muted or missing during the night, plays and is heard again.
    [[nodiscard]] QString logSirenHeardAgain() const;
    // The alarm's notification reached no notification server.
    [[nodiscard]] QString logAlarmNotPosted() const;
    // An alarm whose siren plays into a muted output, and its notification's body.
    [[nodiscard]] QString logAlarmUnheard() const;
    [[nodiscard]] QString notifyAlarmBodyUnheard() const;
    // The capture card's upload note without a cloud while no microphone listens: it promises nothing.
    [[nodiscard]] QString uploadNoteNoCloud() const;
    // The microphone note after a refusal while no still can be judged: it promises no camera guard.
    [[nodiscard]] QString micDeniedNoCloud() const;

    // One line of user text for a caught failure: camera and language-model errors case by case, a relay
    // error behind a prefix with its own description, anything else through its what() text.
    [[nodiscard]] QString failureMessage(const std::exception_ptr& error) const;
    [[nodiscard]] QString failureMessage(const std::exception& error) const;

private:
    // The text of the catalogue's language.
    [[nodiscard]] QString pick(QStringView english, QStringView chinese) const;
    [[nodiscard]] bool isChinese() const { return m_language == AppLanguage::zh; }
    // Trimmed, else valueUnknown.
    [[nodiscard]] QString trimmedOrUnknown(const QString& text) const;
    [[nodiscard]] QString lightDetail(FillLightMode mode, bool torchOn, std::int64_t interval) const;
    // Both ways a failure of a known kind is told: the round's message, with what the server or the
    // camera said, and the short reason of a night gone blind, which never carries outside text.
    struct FailureWording {
        QString message;
        QString reason;
    };
    // One switch over each error's kinds for every text that names them; none for an unknown error.
    [[nodiscard]] std::optional<FailureWording> failureWording(const std::exception& error) const;
    [[nodiscard]] FailureWording captureWording(const CaptureError& error) const;
    [[nodiscard]] FailureWording cloudWording(const MiniMaxError& error) const;
    [[nodiscard]] FailureWording relayWording(const RelayError& error) const;
    [[nodiscard]] QString roundFailed(const QString& description) const;

    AppLanguage m_language;
};

} // namespace somvale
