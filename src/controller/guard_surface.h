#pragma once

#include "core/gateway_quota.h"
#include "core/interface_enums.h"
#include "platform/audio/sound_output_state.h"
#include "policies/frame_vote.h"
#include "policies/health_math.h"
#include "text/capture_readout.h"

#include <QAbstractItemModel>
#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace somvale {

// QML views of the controller's value types. Each wraps the C++ value unchanged; absent values
// reach QML as an undefined QVariant, never as an empty gadget.
struct GuardReadoutView {
    Q_GADGET
    Q_PROPERTY(QDateTime capturedAt READ capturedAt CONSTANT)
    Q_PROPERTY(qint64 capturedAtMs READ capturedAtMs CONSTANT)
    // The vote's wire label ("MASK_ON", ...), empty when the still was not judged.
    Q_PROPERTY(QString vote READ vote CONSTANT)
    Q_PROPERTY(QString raw READ raw CONSTANT)
    Q_PROPERTY(bool alarmed READ alarmed CONSTANT)
    Q_PROPERTY(bool unjudged READ unjudged CONSTANT)
    Q_PROPERTY(qint64 inferMs READ inferMs CONSTANT)
    Q_PROPERTY(qint64 captureToJudgeMs READ captureToJudgeMs CONSTANT)
    Q_PROPERTY(qint64 roundMs READ roundMs CONSTANT)
    Q_PROPERTY(bool aimMissed READ aimMissed CONSTANT)
    Q_PROPERTY(bool cloudPaused READ cloudPaused CONSTANT)
    Q_PROPERTY(bool localOnly READ localOnly CONSTANT)
public:
    CaptureReadout value;

    [[nodiscard]] QDateTime capturedAt() const { return value.capturedAt.toDateTime(); }
    [[nodiscard]] qint64 capturedAtMs() const { return value.capturedAt.millisecondsSince1970(); }
    [[nodiscard]] QString vote() const { return value.vote ? rawValue(*value.vote) : QString(); }
    [[nodiscard]] QString raw() const { return value.raw; }
    [[nodiscard]] bool alarmed() const { return value.alarmed; }
    [[nodiscard]] bool unjudged() const { return value.unjudged; }
    [[nodiscard]] qint64 inferMs() const { return value.inferMs; }
    [[nodiscard]] qint64 captureToJudgeMs() const { return value.captureToJudgeMs; }
    [[nodiscard]] qint64 roundMs() const { return value.roundMs; }
    [[nodiscard]] bool aimMissed() const { return value.aimMissed; }
    [[nodiscard]] bool cloudPaused() const { return value.cloudPaused; }
    [[nodiscard]] bool localOnly() const { return value.localOnly; }
};

struct GuardHealthView {
    Q_GADGET
    Q_PROPERTY(qint64 score READ score CONSTANT)
public:
    HealthSnapshot value;
    [[nodiscard]] qint64 score() const { return value.score; }
};

struct GuardQuotaView {
    Q_GADGET
    Q_PROPERTY(qint64 classifyUsed READ classifyUsed CONSTANT)
    Q_PROPERTY(qint64 classifyLimit READ classifyLimit CONSTANT)
    Q_PROPERTY(qint64 classifyRemaining READ classifyRemaining CONSTANT)
    Q_PROPERTY(QString sleepDay READ sleepDay CONSTANT)
public:
    GatewayQuota value;
    [[nodiscard]] qint64 classifyUsed() const { return value.classifyUsed; }
    [[nodiscard]] qint64 classifyLimit() const { return value.classifyLimit; }
    [[nodiscard]] qint64 classifyRemaining() const { return value.classifyRemaining; }
    [[nodiscard]] QString sleepDay() const { return value.sleepDay; }
};

// The one surface the screens read and call: every published property of the guard controller, the
// home status texts, the session log, the preview feed and the configuration flags the screens show,
// and every operation a screen starts. GuardModel implements it; the screens' tests implement a fake.
//
// C++ reads the landed types (AppLanguage, std::optional<QString>, CaptureReadout ...) through the
// pure virtual getters; QML reads the Q_PROPERTYs, which convert them: optional texts and values are
// QVariant (undefined when absent, so an empty note stays apart from no note), the shared enums are
// mirrored below with capitalised keys, as QML needs.
//
// Asynchronous operations come twice: the awaitable `...Async()` for C++ callers, and the
// Q_INVOKABLE of the same base name for QML, which starts the operation on the next event-loop turn,
// like an unstructured task of a button, and emits operationFinished(name) when it has ended.
class GuardSurface : public QObject {
    Q_OBJECT

public:
    enum class Phase { Idle, Guarding, Stopped, LeftForeground };
    Q_ENUM(Phase)
    enum class Language { Zh, En };
    Q_ENUM(Language)
    enum class FillMode { FrontScreen, RearAmbient };
    Q_ENUM(FillMode)

    // Settings.
    Q_PROPERTY(Language language READ languageValue NOTIFY languageChanged)
    Q_PROPERTY(FillMode fillMode READ fillModeValue NOTIFY fillModeChanged)
    Q_PROPERTY(double screenBrightness READ screenBrightness NOTIFY screenBrightnessChanged)
    Q_PROPERTY(bool torchEnabled READ torchEnabled NOTIFY torchEnabledChanged)
    Q_PROPERTY(double torchLevel READ torchLevel NOTIFY torchLevelChanged)
    Q_PROPERTY(int intervalSeconds READ intervalSecondsValue NOTIFY intervalSecondsChanged)
    // Night state.
    Q_PROPERTY(Phase phase READ phaseValue NOTIFY phaseChanged)
    Q_PROPERTY(bool alarming READ alarming NOTIFY alarmingChanged)
    Q_PROPERTY(bool torchHardwareOn READ torchHardwareOn NOTIFY torchHardwareOnChanged)
    Q_PROPERTY(QString torchStatus READ torchStatus NOTIFY torchStatusChanged)
    // The last torch lit took a level; until one has, no level is offered.
    Q_PROPERTY(bool torchLevelSupported READ torchLevelSupported NOTIFY torchStatusChanged)
    Q_PROPERTY(QVariant torchError READ torchErrorValue NOTIFY torchErrorChanged)
    // Notes (undefined when absent).
    Q_PROPERTY(QVariant permissionNote READ permissionNoteValue NOTIFY permissionNoteChanged)
    Q_PROPERTY(QVariant roundNote READ roundNoteValue NOTIFY roundNoteChanged)
    Q_PROPERTY(QVariant volumeWarning READ volumeWarningValue NOTIFY volumeWarningChanged)
    Q_PROPERTY(QVariant sampleNote READ sampleNoteValue NOTIFY sampleNoteChanged)
    Q_PROPERTY(QVariant micNote READ micNoteValue NOTIFY micNoteChanged)
    Q_PROPERTY(QVariant notificationNote READ notificationNoteValue NOTIFY notificationNoteChanged)
    // What tonight's start found missing: nothing can notice a mask-off, nothing can wake the sleeper.
    Q_PROPERTY(QVariant nightWarning READ nightWarningValue NOTIFY nightWarningChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool whiteScreenActive READ whiteScreenActive NOTIFY whiteScreenActiveChanged)
    // The last still: a GuardReadoutView, undefined before the first round since launch.
    Q_PROPERTY(QVariant lastReadout READ lastReadoutValue NOTIFY lastReadoutChanged)
    // The last still as a picture: an image provider serves lastThumbnail() under thumbnailId, which
    // changes with every new picture (so a QML Image reloads), e.g. "image://guard/thumbnail/<id>".
    Q_PROPERTY(bool hasThumbnail READ hasThumbnail NOTIFY lastThumbnailChanged)
    Q_PROPERTY(int thumbnailId READ thumbnailId NOTIFY lastThumbnailChanged)
    Q_PROPERTY(QString snoreHint READ snoreHint NOTIFY snoreHintChanged)
    // A microphone listens for snoring now, so a confirmed snore can ring.
    Q_PROPERTY(bool snoreListens READ snoreListens NOTIFY snoreHintChanged)
    // A GuardHealthView, undefined while there is no monitor score.
    Q_PROPERTY(QVariant health READ healthValue NOTIFY healthChanged)
    Q_PROPERTY(QAbstractItemModel* logs READ logs CONSTANT)
    // Cloud bookkeeping mirrors.
    Q_PROPERTY(bool uploadEnabled READ uploadEnabled NOTIFY uploadEnabledChanged)
    Q_PROPERTY(int resumeRemaining READ resumeRemainingValue NOTIFY resumeRemainingChanged)
    // A GuardQuotaView, undefined while no relay quota is known.
    Q_PROPERTY(QVariant gatewayQuota READ gatewayQuotaValue NOTIFY gatewayQuotaChanged)
    Q_PROPERTY(bool relayClassifyCapped READ relayClassifyCapped NOTIFY relayClassifyCappedChanged)
    Q_PROPERTY(QVariant longWearNote READ longWearNoteValue NOTIFY longWearNoteChanged)
    Q_PROPERTY(int judgmentAgeSeconds READ judgmentAgeSecondsValue NOTIFY judgmentAgeSecondsChanged)
    Q_PROPERTY(bool watchdogStale READ watchdogStale NOTIFY watchdogStaleChanged)
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)
    Q_PROPERTY(int settleSecondsLeft READ settleSecondsLeftValue NOTIFY settleSecondsLeftChanged)
    Q_PROPERTY(bool aimPreviewOn READ aimPreviewOn NOTIFY aimPreviewOnChanged)

    // Home status texts, computed from the state above on every read; statusTextsChanged follows
    // every change that can move any of them (state, language, the sleep day).
    Q_PROPERTY(QString headline READ headline NOTIFY statusTextsChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY statusTextsChanged)
    Q_PROPERTY(QString displayResult READ displayResult NOTIFY statusTextsChanged)
    Q_PROPERTY(QString displayReason READ displayReason NOTIFY statusTextsChanged)
    Q_PROPERTY(QVariant gatewayQuotaLine READ gatewayQuotaLineValue NOTIFY statusTextsChanged)
    Q_PROPERTY(bool showsAimPreview READ showsAimPreview NOTIFY statusTextsChanged)
    // The camera service's live preview feed (a QVideoSink), for the aim preview to paint.
    Q_PROPERTY(QObject* previewSink READ previewSink CONSTANT)

    // Configuration the screens show, read afresh on every read; cloudConfigChanged follows a change
    // of the configuration (secrets.json edited while the program runs) and of the language.
    Q_PROPERTY(bool usesRelay READ usesRelay NOTIFY cloudConfigChanged)
    Q_PROPERTY(bool cloudConfigured READ cloudConfigured NOTIFY cloudConfigChanged)
    // A key that can be used (set, and its address not refused).
    Q_PROPERTY(bool hasMinimaxKey READ hasMinimaxKey NOTIFY cloudConfigChanged)
    Q_PROPERTY(QString notificationPurpose READ notificationPurpose NOTIFY languageChanged)
    // The settings panel's cloud status line: the relay line with its host, or the key line.
    Q_PROPERTY(QString cloudStatusLine READ cloudStatusLine NOTIFY cloudConfigChanged)
    // Why a part of the cloud is not used (secrets.json ignored, an unusable address, no key).
    Q_PROPERTY(QVariant cloudProblem READ cloudProblemValue NOTIFY cloudConfigChanged)

    explicit GuardSurface(QObject* parent = nullptr)
        : QObject(parent) {}
    ~GuardSurface() override = default;

    // ---- C++ reads, in the published order ----
    [[nodiscard]] virtual AppLanguage language() const = 0;
    [[nodiscard]] virtual FillLightMode fillMode() const = 0;
    [[nodiscard]] virtual double screenBrightness() const = 0;
    [[nodiscard]] virtual bool torchEnabled() const = 0;
    [[nodiscard]] virtual double torchLevel() const = 0;
    [[nodiscard]] virtual std::int64_t intervalSeconds() const = 0;
    [[nodiscard]] virtual GuardPhase phase() const = 0;
    [[nodiscard]] virtual bool alarming() const = 0;
    [[nodiscard]] virtual bool torchHardwareOn() const = 0;
    [[nodiscard]] virtual QString torchStatus() const = 0;
    [[nodiscard]] virtual bool torchLevelSupported() const = 0;
    [[nodiscard]] virtual std::optional<QString> torchError() const = 0;
    [[nodiscard]] virtual std::optional<QString> permissionNote() const = 0;
    [[nodiscard]] virtual std::optional<QString> roundNote() const = 0;
    [[nodiscard]] virtual std::optional<QString> volumeWarning() const = 0;
    [[nodiscard]] virtual std::optional<QString> sampleNote() const = 0;
    [[nodiscard]] virtual std::optional<QString> micNote() const = 0;
    [[nodiscard]] virtual std::optional<QString> notificationNote() const = 0;
    [[nodiscard]] virtual std::optional<QString> nightWarning() const = 0;
    // Whether the siren has an output now; read, never waited for.
    [[nodiscard]] virtual SoundOutputState soundOutput() const = 0;
    [[nodiscard]] virtual bool busy() const = 0;
    [[nodiscard]] virtual bool whiteScreenActive() const = 0;
    [[nodiscard]] virtual std::optional<CaptureReadout> lastReadout() const = 0;
    [[nodiscard]] virtual std::optional<QImage> lastThumbnail() const = 0;
    [[nodiscard]] virtual int thumbnailId() const = 0;
    [[nodiscard]] virtual QString snoreHint() const = 0;
    [[nodiscard]] virtual bool snoreListens() const = 0;
    [[nodiscard]] virtual std::optional<HealthSnapshot> health() const = 0;
    [[nodiscard]] virtual QAbstractItemModel* logs() const = 0;
    [[nodiscard]] virtual bool uploadEnabled() const = 0;
    [[nodiscard]] virtual std::int64_t resumeRemaining() const = 0;
    [[nodiscard]] virtual std::optional<GatewayQuota> gatewayQuota() const = 0;
    [[nodiscard]] virtual bool relayClassifyCapped() const = 0;
    [[nodiscard]] virtual std::optional<QString> longWearNote() const = 0;
    [[nodiscard]] virtual std::int64_t judgmentAgeSeconds() const = 0;
    [[nodiscard]] virtual bool watchdogStale() const = 0;
    [[nodiscard]] virtual bool settling() const = 0;
    [[nodiscard]] virtual std::int64_t settleSecondsLeft() const = 0;
    [[nodiscard]] virtual bool aimPreviewOn() const = 0;

    [[nodiscard]] virtual QString headline() const = 0;
    [[nodiscard]] virtual QString detail() const = 0;
    [[nodiscard]] virtual QString displayResult() const = 0;
    [[nodiscard]] virtual QString displayReason() const = 0;
    [[nodiscard]] virtual std::optional<QString> gatewayQuotaLine() const = 0;
    [[nodiscard]] virtual bool showsAimPreview() const = 0;
    [[nodiscard]] virtual QObject* previewSink() const = 0;

    [[nodiscard]] virtual bool usesRelay() const = 0;
    [[nodiscard]] virtual bool cloudConfigured() const = 0;
    [[nodiscard]] virtual bool hasMinimaxKey() const = 0;
    [[nodiscard]] virtual QString notificationPurpose() const = 0;
    [[nodiscard]] virtual QString cloudStatusLine() const = 0;
    [[nodiscard]] virtual std::optional<QString> cloudProblem() const = 0;

    // ---- Operations, awaitable from C++ ----
    // Night start, stop and leaving the foreground.
    [[nodiscard]] virtual QCoro::Task<> startAsync() = 0;
    [[nodiscard]] virtual QCoro::Task<> stopAsync() = 0;
    [[nodiscard]] virtual QCoro::Task<> leaveForegroundAsync() = 0;
    // Lights.
    [[nodiscard]] virtual QCoro::Task<> setFillModeAsync(FillLightMode mode) = 0;
    [[nodiscard]] virtual QCoro::Task<> setTorchEnabledAsync(bool enabled) = 0;
    // Permissions.
    [[nodiscard]] virtual QCoro::Task<> requestMicrophoneAsync() = 0;
    [[nodiscard]] virtual QCoro::Task<> requestNotificationsAsync() = 0;
    // Manual sample and aim preview.
    [[nodiscard]] virtual QCoro::Task<> captureSampleAsync() = 0;
    [[nodiscard]] virtual QCoro::Task<> openAimPreviewAsync() = 0;
    [[nodiscard]] virtual QCoro::Task<> openAimPreviewIfAllowedAsync() = 0;

    // ---- Synchronous operations, called directly from C++ and QML ----
    Q_INVOKABLE virtual void resumeUpload() = 0;
    Q_INVOKABLE virtual void acknowledgeAlarm() = 0;
    Q_INVOKABLE virtual void resumeLoopIfStillGuarding() = 0;
    // The machine woke from a sleep that ended a night: a new night that starts by itself is recorded;
    // otherwise a notification tells the sleeper that the night ended when the machine slept.
    virtual void wokeAfterSleepEndedNight(bool newNightStarts) = 0;
    // C++ takes the landed enum; QML calls the overload with the mirrored one below.
    virtual void setLanguage(AppLanguage language) = 0;
    Q_INVOKABLE virtual void setInterval(int seconds) = 0;
    Q_INVOKABLE virtual void setScreenBrightness(double value) = 0;
    Q_INVOKABLE virtual void setTorchLevel(double value) = 0;
    Q_INVOKABLE virtual void openSystemSettings() = 0;

    // ---- QML ----
    Q_INVOKABLE void start() {
        launch(QStringLiteral("start"), [this] { return startAsync(); });
    }
    Q_INVOKABLE void stop() {
        launch(QStringLiteral("stop"), [this] { return stopAsync(); });
    }
    Q_INVOKABLE void leaveForeground() {
        launch(QStringLiteral("leaveForeground"), [this] { return leaveForegroundAsync(); });
    }
    Q_INVOKABLE void setFillMode(somvale::GuardSurface::FillMode mode) {
        const FillLightMode core = toCore(mode);
        launch(QStringLiteral("setFillMode"), [this, core] { return setFillModeAsync(core); });
    }
    Q_INVOKABLE void setTorchEnabled(bool enabled) {
        launch(QStringLiteral("setTorchEnabled"), [this, enabled] { return setTorchEnabledAsync(enabled); });
    }
    Q_INVOKABLE void requestMicrophone() {
        launch(QStringLiteral("requestMicrophone"), [this] { return requestMicrophoneAsync(); });
    }
    Q_INVOKABLE void requestNotifications() {
        launch(QStringLiteral("requestNotifications"), [this] { return requestNotificationsAsync(); });
    }
    Q_INVOKABLE void captureSample() {
        launch(QStringLiteral("captureSample"), [this] { return captureSampleAsync(); });
    }
    Q_INVOKABLE void openAimPreview() {
        launch(QStringLiteral("openAimPreview"), [this] { return openAimPreviewAsync(); });
    }
    Q_INVOKABLE void openAimPreviewIfAllowed() {
        launch(QStringLiteral("openAimPreviewIfAllowed"), [this] { return openAimPreviewIfAllowedAsync(); });
    }
    Q_INVOKABLE void setLanguage(somvale::GuardSurface::Language language) { setLanguage(toCore(language)); }

    // ---- QML property adapters ----
    [[nodiscard]] Language languageValue() const {
        return language() == AppLanguage::en ? Language::En : Language::Zh;
    }
    [[nodiscard]] FillMode fillModeValue() const {
        return fillMode() == FillLightMode::rearAmbient ? FillMode::RearAmbient : FillMode::FrontScreen;
    }
    [[nodiscard]] int intervalSecondsValue() const { return static_cast<int>(intervalSeconds()); }
    [[nodiscard]] Phase phaseValue() const { return static_cast<Phase>(static_cast<int>(phase())); }
    [[nodiscard]] QVariant torchErrorValue() const { return optionalText(torchError()); }
    [[nodiscard]] QVariant permissionNoteValue() const { return optionalText(permissionNote()); }
    [[nodiscard]] QVariant roundNoteValue() const { return optionalText(roundNote()); }
    [[nodiscard]] QVariant volumeWarningValue() const { return optionalText(volumeWarning()); }
    [[nodiscard]] QVariant sampleNoteValue() const { return optionalText(sampleNote()); }
    [[nodiscard]] QVariant micNoteValue() const { return optionalText(micNote()); }
    [[nodiscard]] QVariant notificationNoteValue() const { return optionalText(notificationNote()); }
    [[nodiscard]] QVariant nightWarningValue() const { return optionalText(nightWarning()); }
    [[nodiscard]] QVariant cloudProblemValue() const { return optionalText(cloudProblem()); }
    [[nodiscard]] QVariant longWearNoteValue() const { return optionalText(longWearNote()); }
    [[nodiscard]] QVariant gatewayQuotaLineValue() const { return optionalText(gatewayQuotaLine()); }
    [[nodiscard]] QVariant lastReadoutValue() const {
        const auto readout = lastReadout();
        if (!readout)
            return {};
        GuardReadoutView view;
        view.value = *readout;
        return QVariant::fromValue(view);
    }
    [[nodiscard]] bool hasThumbnail() const { return lastThumbnail().has_value(); }
    [[nodiscard]] QVariant healthValue() const {
        const auto snapshot = health();
        return snapshot ? QVariant::fromValue(GuardHealthView{*snapshot}) : QVariant();
    }
    [[nodiscard]] int resumeRemainingValue() const { return static_cast<int>(resumeRemaining()); }
    [[nodiscard]] QVariant gatewayQuotaValue() const {
        const auto quota = gatewayQuota();
        return quota ? QVariant::fromValue(GuardQuotaView{*quota}) : QVariant();
    }
    [[nodiscard]] int judgmentAgeSecondsValue() const { return static_cast<int>(judgmentAgeSeconds()); }
    [[nodiscard]] int settleSecondsLeftValue() const { return static_cast<int>(settleSecondsLeft()); }

    [[nodiscard]] static FillLightMode toCore(FillMode mode) {
        return mode == FillMode::RearAmbient ? FillLightMode::rearAmbient : FillLightMode::frontScreen;
    }
    [[nodiscard]] static AppLanguage toCore(Language language) {
        return language == Language::En ? AppLanguage::en : AppLanguage::zh;
    }

Q_SIGNALS:
    void languageChanged();
    void fillModeChanged();
    void screenBrightnessChanged();
    void torchEnabledChanged();
    void torchLevelChanged();
    void intervalSecondsChanged();
    void phaseChanged();
    void alarmingChanged();
    void torchHardwareOnChanged();
    void torchStatusChanged();
    void torchErrorChanged();
    void permissionNoteChanged();
    void roundNoteChanged();
    void volumeWarningChanged();
    void sampleNoteChanged();
    void micNoteChanged();
    void notificationNoteChanged();
    void nightWarningChanged();
    void cloudConfigChanged();
    void busyChanged();
    void whiteScreenActiveChanged();
    void lastReadoutChanged();
    void lastThumbnailChanged();
    void snoreHintChanged();
    void healthChanged();
    void uploadEnabledChanged();
    void resumeRemainingChanged();
    void gatewayQuotaChanged();
    void relayClassifyCappedChanged();
    void longWearNoteChanged();
    void judgmentAgeSecondsChanged();
    void watchdogStaleChanged();
    void settlingChanged();
    void settleSecondsLeftChanged();
    void aimPreviewOnChanged();
    void statusTextsChanged();
    // A QML-started operation has ended (its name is the Q_INVOKABLE's, e.g. "stop").
    void operationFinished(const QString& operation);

protected:
    [[nodiscard]] static QVariant optionalText(const std::optional<QString>& text) {
        return text ? QVariant(*text) : QVariant();
    }

private:
    // Starts one operation on the next event-loop turn; dropped when the surface is gone by then.
    void launch(QString name, std::function<QCoro::Task<>()> operation) {
        QPointer<GuardSurface> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, name = std::move(name), operation = std::move(operation)]() {
                if (self)
                    runDetached(self, name, operation);
            },
            Qt::QueuedConnection);
    }

    // The detached top of a QML-started operation: nothing escapes it.
    static QCoro::Task<> runDetached(QPointer<GuardSurface> self, QString name,
                                     std::function<QCoro::Task<>()> operation) {
        try {
            auto task = operation();
            co_await task;
        } catch (const std::exception& e) {
            qWarning("guard operation %s failed: %s", qUtf8Printable(name), e.what());
        } catch (...) {
            qWarning("guard operation %s failed", qUtf8Printable(name));
        }
        if (self)
            Q_EMIT self->operationFinished(name);
    }
};

} // namespace somvale
