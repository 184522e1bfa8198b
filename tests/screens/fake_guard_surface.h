/*
 * Stands in for the controller behind the screens: its getters hand out fields of the public
 * `state`, apart from the log model and the preview sink, which are members of their own. C++ code
 * writes `state` directly and then calls touch(), because a plain write emits nothing and bindings
 * would keep the old values; QML goes through set(), which does both. The asynchronous operations
 * share one gate, so a test can hold them unfinished, look at the screen, and then release them.
 */
#pragma once

#include "controller/guard_surface.h"
#include "support/call_gate.h"

#include <QStandardItemModel>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace somvale::test {

// The controller surface with state the test sets and operations it records. A fresh fake looks
// like the controller right after launch: idle, Chinese, white-screen mode, nothing running.
// Asynchronous operations pass `gate` (hold it to keep them waiting), then apply their plain effect
// (start guards, stop stops, ...). After any change of state every change signal is emitted.
class FakeGuardSurface : public GuardSurface {
    Q_OBJECT

public:
    // Plain values with no links between them: writing one field by hand never adjusts another, so
    // a scene has to set everything that belongs together, such as a phase and its headline. An
    // empty optional means the text or reading is absent, which differs from a present but empty
    // string.
    struct State {
        // Changing this alone translates nothing. The default texts further down are Chinese
        // literals, so an English scene must replace each text it shows.
        AppLanguage language = AppLanguage::zh;
        FillLightMode fillMode = FillLightMode::frontScreen;
        double screenBrightness = 0.85;
        bool torchEnabled = false;
        double torchLevel = 0.02;
        std::int64_t intervalSeconds = 8;
        GuardPhase phase = GuardPhase::idle;
        bool alarming = false;
        bool torchHardwareOn = false;
        QString torchStatus = QStringLiteral("已关闭");
        bool torchLevelSupported = false;
        std::optional<QString> torchError;
        std::optional<QString> permissionNote;
        std::optional<QString> roundNote;
        std::optional<QString> volumeWarning;
        std::optional<QString> sampleNote;
        std::optional<QString> micNote;
        std::optional<QString> notificationNote;
        std::optional<QString> nightWarning;
        SoundOutputState soundOutput = SoundOutputState::unknown;
        bool busy = false;
        bool whiteScreenActive = false;
        std::optional<CaptureReadout> lastReadout;
        std::optional<QImage> lastThumbnail;
        // Kept apart from the picture itself: code that puts a new image into `lastThumbnail` by
        // hand also has to raise this number, as the night scene of the screenshot program does.
        int thumbnailId = 0;
        QString snoreHint = QStringLiteral("听鼾未开");
        bool snoreListens = false;
        std::optional<HealthSnapshot> health;
        bool uploadEnabled = true;
        std::int64_t resumeRemaining = 10;
        std::optional<GatewayQuota> gatewayQuota;
        bool relayClassifyCapped = false;
        std::optional<QString> longWearNote;
        // Starts below zero, which no real age can be, so the starting value stays distinct from
        // an age of 0 seconds.
        std::int64_t judgmentAgeSeconds = -1;
        bool watchdogStale = false;
        bool settling = false;
        // No timer in the state lowers this number. It stays where the test put it, which keeps a
        // picture or a comparison of the countdown repeatable; `resumeRemaining` is held the same
        // way.
        std::int64_t settleSecondsLeft = 0;
        bool aimPreviewOn = false;
        // Stored words, not words worked out from the phase: setting `phase` to guarding by hand
        // still leaves this headline until the test writes another one.
        QString headline = QStringLiteral("还没开始");
        QString detail = QStringLiteral("把手机对着枕头，然后点开始。");
        QString displayResult;
        QString displayReason;
        std::optional<QString> gatewayQuotaLine;
        // Independent of `aimPreviewOn`: showsAimPreview() and aimPreviewOn() each read their own
        // field, so a test can set the two to different values.
        bool showsAimPreview = false;
        // This flag, the two after it, `cloudStatusLine` and `cloudProblem` describe one cloud
        // setup but are not checked against each other. A scene without any cloud has to change
        // all five.
        bool usesRelay = true;
        bool cloudConfigured = true;
        bool hasMinimaxKey = false;
        QString notificationPurpose = QStringLiteral("面罩脱落时提醒你。");
        QString cloudStatusLine =
            QStringLiteral("云端：官方中转 relay.somvale.invalid，安装包不含 MiniMax Key。");
        std::optional<QString> cloudProblem;
    };

    // The parent is optional so that the fake can be a local variable in C++ and can also be
    // created from QML, where a registered type needs a constructor without arguments.
    explicit FakeGuardSurface(QObject* parent = nullptr);

    // Public and writable without any notice to the screens. Several fields can be changed in a
    // row and announced with a single touch() at the end.
    State state;
    // Knobs: the effect an operation has after its gate.
    bool startGuards = true;
    bool torchSwitchFollows = true;
    // acknowledgeAlarm() ends the alarm at once, as the controller does.
    bool acknowledgeEndsAlarm = false;
    // Handed out as it is by previewSink(). It is a raw pointer and the class declares no
    // destructor that would delete it, so whoever sets it keeps the object alive for as long as
    // the screens may use it.
    QObject* sink = nullptr;
    // One gate for the whole fake, not one for each operation: a hold meant for start also keeps a
    // stop or a torch switch waiting.
    CallGate gate;
    // Every operation called, by its name ("start", "setInterval:6", ...), in order.
    QStringList calls;

    // Emits every change signal: call after changing `state` by hand.
    Q_INVOKABLE void touch();
    // For QML tests: sets one field of `state` by its name and emits the change signals. Optional
    // texts take undefined for "absent"; the phase, fill mode and language take their enum numbers;
    // "lastReadout" takes true (a fixed readout) or false; "lastThumbnail" a colour name or undefined.
    Q_INVOKABLE void set(const QString& name, const QVariant& value);
    Q_INVOKABLE int count(const QString& call) const;
    // Returns the list by value, so a log taken before clearCalls() keeps its entries and does not
    // grow with later calls.
    Q_INVOKABLE QStringList callLog() const { return calls; }
    // Empties the record only; `state`, the knobs and the gate stay as they are. Useful after the
    // set-up steps, so that a test counts just the calls that follow.
    Q_INVOKABLE void clearCalls() { calls.clear(); }
    // Needed for QML tests, since `gate` is a plain C++ member that QML cannot reach. A test that
    // holds has to release before it expects an operation's effect.
    Q_INVOKABLE void holdOperations() { gate.hold(); }
    Q_INVOKABLE void releaseOperations() { gate.release(); }
    // The knobs are not Q_PROPERTYs, so this setter and the next are the way for QML to change
    // them. They emit nothing, as a knob is no part of what the screens show.
    Q_INVOKABLE void setTorchSwitchFollows(bool follows) { torchSwitchFollows = follows; }
    Q_INVOKABLE void setAcknowledgeEndsAlarm(bool ends) { acknowledgeEndsAlarm = ends; }
    Q_INVOKABLE void addLogLine(const QString& time, const QString& text);

    AppLanguage language() const override { return state.language; }
    FillLightMode fillMode() const override { return state.fillMode; }
    double screenBrightness() const override { return state.screenBrightness; }
    bool torchEnabled() const override { return state.torchEnabled; }
    double torchLevel() const override { return state.torchLevel; }
    std::int64_t intervalSeconds() const override { return state.intervalSeconds; }
    GuardPhase phase() const override { return state.phase; }
    bool alarming() const override { return state.alarming; }
    bool torchHardwareOn() const override { return state.torchHardwareOn; }
    QString torchStatus() const override { return state.torchStatus; }
    bool torchLevelSupported() const override { return state.torchLevelSupported; }
    std::optional<QString> torchError() const override { return state.torchError; }
    std::optional<QString> permissionNote() const override { return state.permissionNote; }
    std::optional<QString> roundNote() const override { return state.roundNote; }
    std::optional<QString> volumeWarning() const override { return state.volumeWarning; }
    std::optional<QString> sampleNote() const override { return state.sampleNote; }
    std::optional<QString> micNote() const override { return state.micNote; }
    std::optional<QString> notificationNote() const override { return state.notificationNote; }
    std::optional<QString> nightWarning() const override { return state.nightWarning; }
    SoundOutputState soundOutput() const override { return state.soundOutput; }
    bool busy() const override { return state.busy; }
    bool whiteScreenActive() const override { return state.whiteScreenActive; }
    std::optional<CaptureReadout> lastReadout() const override { return state.lastReadout; }
    std::optional<QImage> lastThumbnail() const override { return state.lastThumbnail; }
    int thumbnailId() const override { return state.thumbnailId; }
    QString snoreHint() const override { return state.snoreHint; }
    bool snoreListens() const override { return state.snoreListens; }
    std::optional<HealthSnapshot> health() const override { return state.health; }
    // Gives out the live model rather than a copy. Views attached to it learn of added rows from
    // the model's own signals, without touch().
    QAbstractItemModel* logs() const override { return m_logs; }
    bool uploadEnabled() const override { return state.uploadEnabled; }
    std::int64_t resumeRemaining() const override { return state.resumeRemaining; }
    std::optional<GatewayQuota> gatewayQuota() const override { return state.gatewayQuota; }
    bool relayClassifyCapped() const override { return state.relayClassifyCapped; }
    std::optional<QString> longWearNote() const override { return state.longWearNote; }
    std::int64_t judgmentAgeSeconds() const override { return state.judgmentAgeSeconds; }
    bool watchdogStale() const override { return state.watchdogStale; }
    bool settling() const override { return state.settling; }
    std::int64_t settleSecondsLeft() const override { return state.settleSecondsLeft; }
    bool aimPreviewOn() const override { return state.aimPreviewOn; }
    QString headline() const override { return state.headline; }
    QString detail() const override { return state.detail; }
    QString displayResult() const override { return state.displayResult; }
    QString displayReason() const override { return state.displayReason; }
    std::optional<QString> gatewayQuotaLine() const override { return state.gatewayQuotaLine; }
    bool showsAimPreview() const override { return state.showsAimPreview; }
    QObject* previewSink() const override { return sink; }
    bool usesRelay() const override { return state.usesRelay; }
    bool cloudConfigured() const override { return state.cloudConfigured; }
    bool hasMinimaxKey() const override { return state.hasMinimaxKey; }
    QString notificationPurpose() const override { return state.notificationPurpose; }
    QString cloudStatusLine() const override { return state.cloudStatusLine; }
    std::optional<QString> cloudProblem() const override { return state.cloudProblem; }

    // The operations returning a task can suspend at the gate and finish later, so a test has to
    // wait for the effect rather than compare right after the call.
    QCoro::Task<> startAsync() override;
    QCoro::Task<> stopAsync() override;
    QCoro::Task<> leaveForegroundAsync() override;
    QCoro::Task<> setFillModeAsync(FillLightMode mode) override;
    QCoro::Task<> setTorchEnabledAsync(bool enabled) override;
    QCoro::Task<> requestMicrophoneAsync() override;
    QCoro::Task<> requestNotificationsAsync() override;
    QCoro::Task<> captureSampleAsync() override;
    QCoro::Task<> openAimPreviewAsync() override;
    QCoro::Task<> openAimPreviewIfAllowedAsync() override;

    // From here on the operations return void, so a caller has no task to await.
    void resumeUpload() override;
    void acknowledgeAlarm() override;
    void resumeLoopIfStillGuarding() override;
    void wokeAfterSleepEndedNight(bool newNightStarts) override;
    // Declaring this override hides the other overloads of that name from the base class; the
    // using-declaration further down makes them callable on the fake again.
    void setLanguage(AppLanguage language) override;
    // Takes an int although the field and its getter are 64 bits wide; the value widens without
    // loss.
    void setInterval(int seconds) override;
    void setScreenBrightness(double value) override;
    void setTorchLevel(double value) override;
    void openSystemSettings() override;

    using GuardSurface::setLanguage;

    // A readout of a judged still at 23:41:07.250 UTC.
    [[nodiscard]] static CaptureReadout sampleReadout();

private:
    QCoro::Task<> passGate();
    // Has no initialiser here, so the constructor must set it before logs() hands it out.
    QStandardItemModel* m_logs;
};

} // namespace somvale::test
