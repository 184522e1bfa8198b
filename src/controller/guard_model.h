#pragma once

#include "cloud/app_secrets.h"
#include "cloud/relay_http_error.h"
#include "controller/circuit_store.h"
#include "controller/guard_dependencies.h"
#include "controller/guard_surface.h"
#include "controller/night_reach.h"
#include "controller/relay_quota_memory.h"
#include "controller/stall_watchdog.h"
#include "core/cancel_token.h"
#include "core/moment.h"
#include "core/steady_moment.h"
#include "devices/torch_report.h"
#include "platform/tasks/scheduler.h"
#include "policies/aim_scan.h"
#include "policies/cloud_circuit_policy.h"
#include "policies/cloud_upload_memory.h"
#include "policies/continuous_wear_policy.h"
#include "policies/debouncer.h"
#include "policies/guard_health_policy.h"
#include "policies/monitor_clock.h"
#include "policies/scene_change_policy.h"
#include "text/l10n.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace somvale {

class EventRecordWriter;
class GuardRecorder;
class PreferencesHold;
class SessionLog;
struct AlarmDecisionView;
struct EventFields;
struct TorchReport;

// The guard controller: owns a night from start to stop (settings, lights, the monitor loop, cloud
// bookkeeping, alarms, notifications, the session log and the event records) and is the one surface
// the screens read. Everything runs on the GUI thread; every long operation is a coroutine that
// suspends only while it waits for a service, a prompt, a post, the cloud, the aim scan or a sleep.
//
// Three counters reject stale asynchronous results: the transition (start, stop, acting
// leave-foreground; each loop carries its value), the alarm generation and the torch ticket. Every
// coroutine also holds a weak reference to the model's life and ends quietly, touching nothing, when
// it resumes after the model is gone.
class GuardModel final : public GuardSurface {
    Q_OBJECT

public:
    // The preference keys of the five settings.
    struct Key {
        static constexpr QLatin1StringView language{"guard.language"};
        static constexpr QLatin1StringView fillMode{"guard.fillMode"};
        static constexpr QLatin1StringView brightness{"guard.screenBrightness"};
        static constexpr QLatin1StringView torchLevel{"guard.torchLevel"};
        static constexpr QLatin1StringView interval{"guard.intervalSeconds"};
    };

    // Every service must be set and outlive the model. Runs the launch sequence.
    explicit GuardModel(GuardDependencies dependencies, QObject* parent = nullptr);
    // Records nothing and stops no device; suspended work ends quietly when its service answers.
    ~GuardModel() override;

    // ---- GuardSurface ----
    [[nodiscard]] AppLanguage language() const override { return m_language; }
    [[nodiscard]] FillLightMode fillMode() const override { return m_fillMode; }
    [[nodiscard]] double screenBrightness() const override { return m_screenBrightness; }
    [[nodiscard]] bool torchEnabled() const override { return m_torchEnabled; }
    [[nodiscard]] double torchLevel() const override { return m_torchLevel; }
    [[nodiscard]] std::int64_t intervalSeconds() const override { return m_intervalSeconds; }
    [[nodiscard]] GuardPhase phase() const override { return m_phase; }
    [[nodiscard]] bool alarming() const override { return m_alarming; }
    [[nodiscard]] bool torchHardwareOn() const override { return m_torchHardwareOn; }
    [[nodiscard]] QString torchStatus() const override { return m_torchStatus; }
    [[nodiscard]] bool torchLevelSupported() const override { return m_torchLevelSupported; }
    [[nodiscard]] std::optional<QString> torchError() const override { return m_torchError; }
    [[nodiscard]] std::optional<QString> permissionNote() const override;
    [[nodiscard]] std::optional<QString> roundNote() const override { return m_roundNote; }
    [[nodiscard]] std::optional<QString> volumeWarning() const override { return m_volumeWarning; }
    [[nodiscard]] std::optional<QString> sampleNote() const override;
    [[nodiscard]] std::optional<QString> micNote() const override;
    [[nodiscard]] std::optional<QString> notificationNote() const override;
    [[nodiscard]] std::optional<QString> nightWarning() const override;
    [[nodiscard]] SoundOutputState soundOutput() const override;
    [[nodiscard]] bool busy() const override { return !m_busyHolders.empty(); }
    [[nodiscard]] bool whiteScreenActive() const override { return m_whiteScreenActive; }
    [[nodiscard]] std::optional<CaptureReadout> lastReadout() const override { return m_lastReadout; }
    [[nodiscard]] std::optional<QImage> lastThumbnail() const override { return m_lastThumbnail; }
    [[nodiscard]] int thumbnailId() const override { return m_thumbnailId; }
    [[nodiscard]] QString snoreHint() const override { return m_snoreHint; }
    [[nodiscard]] bool snoreListens() const override;
    [[nodiscard]] std::optional<HealthSnapshot> health() const override { return m_health; }
    [[nodiscard]] QAbstractItemModel* logs() const override;
    [[nodiscard]] bool uploadEnabled() const override { return m_uploadEnabled; }
    [[nodiscard]] std::int64_t resumeRemaining() const override { return m_resumeRemaining; }
    [[nodiscard]] std::optional<GatewayQuota> gatewayQuota() const override { return m_quotaMemory.quota(); }
    [[nodiscard]] bool relayClassifyCapped() const override;
    [[nodiscard]] std::optional<QString> longWearNote() const override { return m_longWearNote; }
    [[nodiscard]] std::int64_t judgmentAgeSeconds() const override { return m_watchdog.judgmentAgeSeconds(); }
    [[nodiscard]] bool watchdogStale() const override { return m_watchdog.stale(); }
    [[nodiscard]] bool settling() const override { return m_settling; }
    [[nodiscard]] std::int64_t settleSecondsLeft() const override { return m_settleSecondsLeft; }
    [[nodiscard]] bool aimPreviewOn() const override { return m_aimPreviewOn; }

    [[nodiscard]] QString headline() const override;
    [[nodiscard]] QString detail() const override;
    [[nodiscard]] QString displayResult() const override;
    [[nodiscard]] QString displayReason() const override;
    [[nodiscard]] std::optional<QString> gatewayQuotaLine() const override;
    [[nodiscard]] bool showsAimPreview() const override;
    [[nodiscard]] QObject* previewSink() const override;

    [[nodiscard]] bool usesRelay() const override;
    [[nodiscard]] bool cloudConfigured() const override;
    [[nodiscard]] bool hasMinimaxKey() const override;
    [[nodiscard]] QString notificationPurpose() const override;
    [[nodiscard]] QString cloudStatusLine() const override;
    [[nodiscard]] std::optional<QString> cloudProblem() const override;

    // Looks at the cloud configuration again and announces cloudConfigChanged when what the screens
    // show of it has changed. Every round calls it; the program also calls it when secrets.json changes.
    void recheckCloudConfiguration();
    // A note from the launch before the controller existed (what was found at the lock file's name):
    // recorded once, in the session and event logs and on the output through the system log.
    void recordLaunchNote(const QString& text);
    // A line of the night's life told from outside the model (the automatic start's tries): session
    // log, output and event file, as a "guard" record.
    void recordGuardLine(const QString& text);
    // The records' queue fell behind on a slow disk, and kept up again later (said once each).
    void noteRecordsFellBehind(int waiting);
    void noteRecordsCaughtUp(int droppedStills, int droppedEventLines);
    // The program ends without its quit because the display went away: recorded as the quit's end is,
    // with that cause.
    void noteDisplayGone();

    // The program ends: every notification of the night is taken away and none is posted after. Ends
    // once the notification centre has answered; the caller bounds the wait.
    [[nodiscard]] QCoro::Task<> withdrawNotificationsAtQuit();

    [[nodiscard]] QCoro::Task<> startAsync() override;
    [[nodiscard]] QCoro::Task<> stopAsync() override;
    [[nodiscard]] QCoro::Task<> leaveForegroundAsync() override;
    [[nodiscard]] QCoro::Task<> setFillModeAsync(FillLightMode mode) override;
    [[nodiscard]] QCoro::Task<> setTorchEnabledAsync(bool enabled) override;
    [[nodiscard]] QCoro::Task<> requestMicrophoneAsync() override;
    [[nodiscard]] QCoro::Task<> requestNotificationsAsync() override;
    [[nodiscard]] QCoro::Task<> captureSampleAsync() override;
    [[nodiscard]] QCoro::Task<> openAimPreviewAsync() override;
    [[nodiscard]] QCoro::Task<> openAimPreviewIfAllowedAsync() override;

    void resumeUpload() override;
    void acknowledgeAlarm() override;
    void resumeLoopIfStillGuarding() override;
    void wokeAfterSleepEndedNight(bool newNightStarts) override;
    using GuardSurface::setLanguage;
    void setLanguage(AppLanguage language) override;
    void setInterval(int seconds) override;
    void setScreenBrightness(double value) override;
    void setTorchLevel(double value) override;
    void openSystemSettings() override;

    // ---- Read-outs of the private state, for tests and the phone status page ----
    [[nodiscard]] L10n l10n() const { return L10n(m_language); }
    [[nodiscard]] const SessionLog& sessionLog() const { return *m_sessionLog; }
    [[nodiscard]] bool cameraLive() const { return m_cameraLive; }
    [[nodiscard]] std::int64_t transition() const { return m_transition; }
    [[nodiscard]] std::int64_t alarmGeneration() const { return m_alarmGeneration; }
    [[nodiscard]] std::int64_t torchTicket() const { return m_torchTicket; }
    [[nodiscard]] std::int64_t consecutiveFailures() const { return m_consecutiveFailures; }
    [[nodiscard]] bool alarmArmed() const { return m_alarmArmed; }
    // On the monotonic clock (see steadyNow).
    [[nodiscard]] std::optional<SteadyMoment> guardStartedAt() const { return m_guardStartedAt; }
    [[nodiscard]] std::optional<SteadyMoment> ignoreUntil() const { return m_ignoreUntil; }
    [[nodiscard]] std::int64_t maskOnStreak() const { return m_maskOnStreak; }
    [[nodiscard]] const GuardHealthState& guardHealth() const { return m_guardHealth; }
    [[nodiscard]] const SceneWatch& sceneWatch() const { return m_sceneWatch; }
    [[nodiscard]] const Debouncer& debouncer() const { return m_debouncer; }
    // A loop handle is held (running or finished), and whether its loop has ended by itself.
    [[nodiscard]] bool hasLoopTask() const { return m_monitorTask.has_value(); }
    [[nodiscard]] bool loopTaskFinished() const { return m_monitorTask && *m_monitorTask->finished; }
    // Monitor loops running right now (0 or 1 unless something is wrong).
    [[nodiscard]] int liveLoops() const { return *m_liveLoops; }
    [[nodiscard]] bool settleClockRunning() const { return m_settleTimer != 0; }
    [[nodiscard]] bool guardTimerRunning() const { return m_guardTimer != 0; }

private:
    using Life = std::weak_ptr<int>;
    using Token = std::int64_t;

    // The handle of one monitor loop: cancelled by stop, leave-foreground and a relaunch; it stays
    // (finished) when the loop ends by itself, so a finished loop is not relaunched on activation.
    struct LoopHandle {
        CancelToken cancel;
        std::shared_ptr<bool> finished = std::make_shared<bool>(false);
    };

    // ---- guard_model.cpp: state, records and small helpers ----
    // The wall clock: for what is shown or stored.
    [[nodiscard]] Moment now() const;
    // The monotonic clock, which a clock change never moves: every duration of the night is measured
    // on it (MonitorClock::steadyMoment).
    [[nodiscard]] SteadyMoment steadyNow() const;
    [[nodiscard]] ClockReading reading() const;
    [[nodiscard]] Life life() const { return m_life; }
    [[nodiscard]] bool isForeground() const;
    [[nodiscard]] bool isBackground() const;
    [[nodiscard]] bool isInactive() const;
    void restoreSettings();
    void publishCloud(const CloudUploadState& state);
    void record(const QString& text, const QString& kind = QStringLiteral("lifecycle"),
                const std::optional<QString>& vote = std::nullopt, const QJsonObject& extras = {});
    void recordRound(const QString& text, const std::optional<QString>& vote,
                     const std::optional<QString>& error, std::optional<std::int64_t> httpStatus,
                     const std::optional<QString>& sleepDay);
    void writeEvent(const EventFields& fields);
    // Ends once every record asked for so far is written (the records may be written on a queue).
    [[nodiscard]] QCoro::Task<> recordsWritten();
    void noteCameraSession(const QString& note);
    void noteMicrophone(const QString& note);
    void noteWillTerminate();
    void noteEnd(const QString& text);
    // Starts `make`'s task on the next event-loop turn, with everything it throws caught and logged.
    void spawn(const char* what, std::function<QCoro::Task<>()> make);
    static QCoro::Task<> runDetached(const char* what, QCoro::Task<> task);
    // Field setters that announce the change (and the status texts that follow from it).
    template <typename T> void assign(T& field, T value, void (GuardSurface::*changed)());
    void setPhase(GuardPhase phase);
    void setAlarming(bool on);
    void setTorchEnabledFlag(bool on);
    void setTorchHardwareOn(bool on);
    void setCameraLive(bool live);
    void setAimPreviewOn(bool on);
    void setRoundNote(std::optional<QString> note);
    // The permission, sample, microphone and notification notes are kept by what they say and worded on
    // every read, so that they follow a language switch.
    struct ShownNote {
        enum class Kind { noCamera, noCameraRights, sirenNoOutput, sirenMuted, sampleWhileGuarding, failure, result };
        Kind kind = Kind::failure;
        std::exception_ptr failure; // for a failure
        QString result;             // for a result: the word as the archive stores it
        friend bool operator==(const ShownNote&, const ShownNote&) = default;
    };
    [[nodiscard]] QString wordNote(const ShownNote& note, const L10n& text) const;
    enum class MicNote { allowed, refused, none, notKnownYet };
    struct NotificationNote {
        enum class Kind { allowed, refused, refusedSirenSilent, requestFailed };
        Kind kind = Kind::allowed;
        QString failure; // the system's message, for a request that failed
        friend bool operator==(const NotificationNote&, const NotificationNote&) = default;
    };
    void setPermissionNote(std::optional<ShownNote> note);
    // The camera note for a refusal, by its cause.
    [[nodiscard]] ShownNote cameraRefusal() const;
    [[nodiscard]] QString cameraRefusalRecord() const;
    // At a start: the notification note and record, and whether the siren has an output.
    void noteWhatCanWake(bool notifyAllowed);
    // The microphone note after an answer: a refusal, none found, or a server that has not said yet.
    [[nodiscard]] MicNote micNoteFor(bool allowed) const;
    [[nodiscard]] QString micNoteText(MicNote note, const L10n& text) const;
    // The microphone's record after an answer, worded as its note.
    [[nodiscard]] QString micRecord(MicNote note) const;
    // Whether the siren would be heard now: an output that plays, not muted, not at zero volume.
    [[nodiscard]] NightReach::Siren sirenHearing() const;
    [[nodiscard]] NightReach::Means reachMeans() const;
    // Tonight's means looked at again during a night, once its start has looked at them.
    void followReach();
    // What a review of the night's means leaves on the home screen besides its warnings: the siren's
    // note and the low-volume warning.
    void showReviewedSound();
    // A notification server came onto the bus.
    void noteNotificationServer();
    [[nodiscard]] QCoro::Task<> recheckNotifications(Token token);
    // What the screens show of the cloud configuration, to tell a change.
    [[nodiscard]] QStringList cloudShown() const;
    void setSnoreHint(QString hint);
    void setHealth(std::optional<HealthSnapshot> health);
    void setLongWearNote(std::optional<QString> note);
    void setSettling(bool on);
    void setSettleSecondsLeft(std::int64_t seconds);
    void setThumbnail(const QByteArray& jpeg);
    void setReadout(CaptureReadout readout);
    void publishWatchdog(std::int64_t ageBefore, bool staleBefore);
    void publishQuota();
    void announceTexts();

    // ---- guard_model_night.cpp: start, stop, leaving the foreground, the settle clock ----
    [[nodiscard]] std::uint64_t takeBusy();
    void releaseBusy(std::uint64_t holder);
    void startSettleClock();
    void endSettle();
    void resetContinuousWear();
    [[nodiscard]] QCoro::Task<bool> waitUntilInteractive(Token token);
    void launchLoop(Token token);
    void cancelLoop();
    [[nodiscard]] QCoro::Task<> prepareSideChannels();
    // During a night that found no microphone: starts listening once one is there.
    void listenIfMicrophoneAppeared();
    [[nodiscard]] QCoro::Task<> startLateListening(Token token);
    void startGuardTimer();
    void stopGuardTimer();
    void onGuardTimer();
    void startCameraFailed(Token token, const std::exception_ptr& error);
    // The steps stop and leave-foreground share: a new transition that ends the night's tasks, and the
    // devices and lights brought down (false when the model went away meanwhile).
    void supersedeNight();
    [[nodiscard]] QCoro::Task<bool> bringDevicesDown();

    // ---- guard_model_lights.cpp ----
    void persist();
    void beginWhiteScreen();
    void endWhiteScreen();
    [[nodiscard]] QCoro::Task<> retuneCapture();
    [[nodiscard]] QCoro::Task<> lightsOffTorch();
    [[nodiscard]] QCoro::Task<> applyTorch();
    [[nodiscard]] QCoro::Task<> pushTorchLevel();
    void applyTorchReport(const TorchReport& report);

    // ---- guard_model_loop.cpp ----
    [[nodiscard]] QCoro::Task<> runMonitor(Token token, LoopHandle handle);
    [[nodiscard]] QCoro::Task<bool> pauseIfInactive(Token token, CancelToken cancel);
    [[nodiscard]] bool stillGuarding(Token token, const CancelToken& cancel) const;
    [[nodiscard]] QCoro::Task<> classifyOrSkip(QByteArray payload, ClockReading capturedAt,
                                               ClockReading started, Token token, CancelToken cancel);
    [[nodiscard]] QCoro::Task<AimScan> aimScan(QByteArray jpeg);
    void refreshSettle();

    // ---- guard_model_round.cpp ----
    struct ShortOutcome;
    void showShort(const ShortOutcome& outcome, const QByteArray& payload);
    // A round's capture and start are read on both clocks: the wall time is shown and stored, the
    // monotonic one measures the round.
    void publishShort(const ShortOutcome& outcome, const QByteArray& payload, ClockReading capturedAt);
    void publishAimMiss(const QByteArray& payload, ClockReading capturedAt, ClockReading started);
    void publishUnjudged(const QByteArray& payload, ClockReading capturedAt, ClockReading started);
    void publishLocalOnly(const QByteArray& payload, ClockReading capturedAt, ClockReading started);
    void publishCloudPaused(const QByteArray& payload, ClockReading capturedAt, ClockReading started);
    void publishCircuitSkip(const QByteArray& payload, ClockReading capturedAt, ClockReading started);
    void publishClassified(const CloudClassification& answer, const QByteArray& jpeg, ClockReading capturedAt,
                           SteadyMoment classifyStarted, ClockReading started);
    void considerAutoResume(const QList<float>& signature, Moment at);
    void noteMaskSeen(FrameVote vote);
    void noteContinuousWear(FrameVote vote, bool armed, SteadyMoment steadyAt);
    void archive(const QString& result, const QString& vote, std::int64_t latencyMs, std::int64_t roundMs,
                 const QString& reason, const QByteArray& jpeg, Moment capturedAt,
                 std::int64_t promptTokens = -1, std::int64_t completionTokens = -1);

    // ---- guard_model_cloud.cpp ----
    // Cancelling `cancel` cuts the call's exchange.
    [[nodiscard]] QCoro::Task<CloudClassification> classifyCloud(QByteArray jpeg, CancelToken cancel = {});
    [[nodiscard]] CloudCircuitState loadCircuit();
    void saveCircuit(const CloudCircuitState& state);
    void noteRoundError(const std::exception_ptr& error);
    void noteQuotaRetry(const std::optional<RelayHTTPError>& http);
    // A round that judged nothing: a failure's error, or none for a round the open circuit skipped.
    void noteJudgmentFailure(const std::exception_ptr& error);
    [[nodiscard]] std::optional<RelayHTTPError> absorbRelayFailure(const std::exception_ptr& error);
    void rememberClassificationQuota(const CloudClassification& answer);
    void writeQuotaNotice(RelayQuotaMemory::Notice notice);
    [[nodiscard]] bool imageDonationEnabled() const;

    // ---- guard_model_alarm.cpp (and the stall watchdog) ----
    [[nodiscard]] bool maskAlarmArmed(SteadyMoment steadyAt) const;
    void beginAlarm(const QString& summary);
    // `writesAfterSiren` holds the preference writes back until the siren has been asked for.
    [[nodiscard]] QCoro::Task<> playSirenWhenPrepared(std::int64_t generation,
                                                      std::shared_ptr<PreferencesHold> writesAfterSiren);
    void maybeAudioOnlyAlarm();
    // The alert tone and the guard's failure notification.
    void alertGuard(NightReach::GuardAlert alert);
    void warnIfVolumeLow();
    void deliverLongWearReminder(double worn);
    [[nodiscard]] QCoro::Task<> postNotification(QString identifier, QString title, QString body,
                                                 bool critical);
    [[nodiscard]] QCoro::Task<> postLeftNotification();
    // Takes the mask-off notification away once its alarm is over.
    void withdrawAlarmNotification();
    void tickWatchdog();
    void markJudgment(SteadyMoment steadyAt);

    // ---- guard_model_permissions.cpp ----
    [[nodiscard]] QCoro::Task<bool> ensureCamera();

    GuardDependencies m_deps;
    // Weak references to this are the coroutines' "still alive" test.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    // Cancelled when the model goes, so that its sleeps end at once.
    CancelToken m_shutdown;

    // Published state, in the screens' order.
    AppLanguage m_language = AppLanguage::zh;
    FillLightMode m_fillMode = FillLightMode::frontScreen;
    double m_screenBrightness = 0.85;
    bool m_torchEnabled = false;
    double m_torchLevel = 0.02;
    std::int64_t m_intervalSeconds = 8;
    GuardPhase m_phase = GuardPhase::idle;
    bool m_alarming = false;
    bool m_torchHardwareOn = false;
    QString m_torchStatus = TorchTexts::off.toString();
    bool m_torchLevelSupported = false;
    std::optional<QString> m_torchError;
    std::optional<ShownNote> m_permissionNote;
    std::optional<QString> m_roundNote;
    std::optional<QString> m_volumeWarning;
    std::optional<ShownNote> m_sampleNote;
    std::optional<MicNote> m_micNote;
    bool m_listenWhenMicAppears = false; // the night's start found no microphone it could use
    std::optional<NotificationNote> m_notificationNote;
    // Notifications reach the sleeper tonight, as the night's start (or a server that came since) found.
    bool m_notificationsReach = false;
    QStringList m_cloudShown;               // cloudShown() as last announced
    QString m_keyInUse;                     // the usable language-model key last seen; empty for none
    std::set<std::uint64_t> m_busyHolders; // busy while any start, stop or sample holds it
    std::uint64_t m_nextBusyHolder = 0;
    bool m_whiteScreenActive = false;
    std::optional<CaptureReadout> m_lastReadout;
    std::optional<QImage> m_lastThumbnail;
    int m_thumbnailId = 0;
    QString m_snoreHint;
    std::optional<HealthSnapshot> m_health;
    SessionLog* m_sessionLog = nullptr; // child object
    bool m_uploadEnabled = true;
    std::int64_t m_resumeRemaining = 10;
    bool m_publishedCapped = false; // relayClassifyCapped as last announced
    std::optional<QString> m_longWearNote;
    bool m_settling = false;
    std::int64_t m_settleSecondsLeft = 0;
    bool m_aimPreviewOn = false;

    // Owned rule objects.
    CloudUploadMemory m_cloudMemory;
    Debouncer m_debouncer;
    RelayQuotaMemory m_quotaMemory;
    StallWatchdog m_watchdog;
    CircuitMemory m_circuit;
    std::unique_ptr<EventRecordWriter> m_events;
    std::unique_ptr<GuardRecorder> m_recorder;
    // What tonight can detect and wake with, its warnings, and the night's notifications.
    std::unique_ptr<NightReach> m_reach;
    // Passes camera notes from the camera's threads to the GUI thread while the model lives.
    struct NoteRelay;
    std::shared_ptr<NoteRelay> m_noteRelay;

    // Private night state.
    std::optional<double> m_savedBrightness;
    Token m_transition = 0;
    std::int64_t m_torchTicket = 0;
    std::int64_t m_alarmGeneration = 0;
    std::optional<SteadyMoment> m_ignoreUntil;
    std::int64_t m_consecutiveFailures = 0;
    std::exception_ptr m_lastRoundFailure; // the night's latest failed round, for the words of a trip
    bool m_cameraLive = false;
    std::optional<LoopHandle> m_monitorTask;
    std::shared_ptr<int> m_liveLoops = std::make_shared<int>(0);
    GuardHealthState m_guardHealth;
    SceneWatch m_sceneWatch;
    std::optional<SteadyMoment> m_guardStartedAt;
    std::int64_t m_maskOnStreak = 0;
    bool m_alarmArmed = false;
    Scheduler::TimerId m_settleTimer = 0;
    Scheduler::TimerId m_guardTimer = 0;
    ContinuousWearState m_wearState;
};

template <typename T> void GuardModel::assign(T& field, T value, void (GuardSurface::*changed)()) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*changed)();
    announceTexts();
}

} // namespace somvale
