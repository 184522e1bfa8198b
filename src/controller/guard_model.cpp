/*
 * Keeps the guard controller's published state and connects it to the device services, the event
 * log and the status texts. Construction restores the settings and stored cloud state before it
 * registers handlers with the camera, audio and notifier; destruction detaches them again. Setters
 * store a value and announce it, while the status texts are worked out anew on each read from a
 * snapshot of the model. Camera and microphone notes cross to the GUI thread through a weakly held
 * relay, and detached work starts through `spawn`.
 */
#include "controller/guard_model.h"

#include "cloud/app_secrets.h"
#include "cloud/shown_address.h"
#include "controller/camera_service.h"
#include "controller/night_audio_service.h"
#include "controller/event_record_writer.h"
#include "controller/guard_recorder.h"
#include "controller/home_status_texts.h"
#include "controller/session_log.h"
#include "platform/desktop/app_lifecycle.h"
#include "platform/files/preferences.h"
#include "platform/tasks/resume_on_caller.h"
#include "policies/cloud_upload_policy.h"
#include "policies/snore_snapshot.h"
#include "policies/torch_level.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace somvale {

Q_LOGGING_CATEGORY(guardModelLog, "app.somvale.controller")

// Camera notes arrive on the camera's threads. The handler only posts each note to the GUI thread,
// where the relay is looked up again: once the model is gone the post does nothing.
struct GuardModel::NoteRelay {
    // A plain back pointer, usable as long as the model holds `m_noteRelay`. The handlers keep
    // only weak references, so dropping that one shared pointer cuts them all off.
    GuardModel* model = nullptr;
};

// `dependencies` has been moved from, so everything after reads `m_deps`. Members are initialised
// in declaration order, so `m_deps` must stay declared before the memories built from its
// preferences.
GuardModel::GuardModel(GuardDependencies dependencies, QObject* parent)
    : GuardSurface(parent)
    , m_deps(std::move(dependencies))
    , m_cloudMemory(*m_deps.preferences)
    , m_quotaMemory(*m_deps.preferences)
    , m_circuit(*m_deps.preferences) {
    // What the launch stores (the rolled upload pause, the quota's cleanup, ...) is written once.
    const PreferencesHold launchWrites(*m_deps.preferences);
    // Initial values are the members' own; the owned objects follow.
    m_sessionLog = new SessionLog(this);
    // The callback runs for every line written, so it reports the model's state at that time.
    // Quota and circuit come from the objects the model holds, which spares the writer from
    // loading the stored circuit.
    m_events = std::make_unique<EventRecordWriter>(*m_deps.preferences, m_deps.records, [this] {
        EventContext context;
        context.foreground = !isBackground();
        context.settleArmed = m_alarmArmed;
        context.quota = m_quotaMemory.quota();
        context.circuit = m_circuit.shownAt(reading());
        return context;
    });
    // Takes references to the session log and the event writer, so both must exist first. The log
    // is a QObject child, deleted only after the model's members, and so it outlives the recorder.
    m_recorder = std::make_unique<GuardRecorder>(*m_sessionLog, *m_deps.systemLog, *m_events,
                                                 [this] { return now(); });
    NightReach::Effects reachEffects;
    // Tasks of the night reach go through `spawn`, so they start from the event loop and their
    // exceptions end in the log.
    reachEffects.spawn = [this](const char* what, std::function<QCoro::Task<>()> make) {
        spawn(what, std::move(make));
    };
    reachEffects.record = [this](const QString& text, bool loud) {
        if (loud)
            m_recorder->recordCritical(text);
        else
            record(text);
    };
    reachEffects.language = [this] { return m_language; };
    reachEffects.noticeChanged = [this] { Q_EMIT nightWarningChanged(); };
    // Created after `m_recorder`, because its record effect writes through it.
    m_reach = std::make_unique<NightReach>(*m_deps.notifier, std::move(reachEffects));

    // The five stored settings.
    restoreSettings();
    // The session log opens with one line that is not mirrored to the system log.
    m_recorder->appendMemoryQuietly(l10n().logOpened());
    // The snore line of switched-off listening.
    m_snoreHint = l10n().snoreLine(SnoreSnapshot::off);
    // The upload pause, rolled to today's sleep day.
    const CloudUploadState upload = m_cloudMemory.load(now());
    // Assigned directly rather than through publishCloud: no signal is emitted, and nothing
    // outside can be connected while the object is still being constructed.
    m_uploadEnabled = upload.uploadEnabled;
    m_resumeRemaining = CloudUploadPolicy::remaining(upload);
    // The stored relay quota.
    m_quotaMemory.load();
    // Needs the quota loaded just above. It is the starting value announceTexts compares with, so
    // the first announcement emits only if the cap has really changed since launch.
    m_publishedCapped = relayClassifyCapped();
    // The starting value for recheckCloudConfiguration. Its texts are worded in the current
    // language, so the settings must be restored before this.
    m_cloudShown = cloudShown();
    // A key already present at launch is remembered without a record; only a later change to
    // another key is recorded.
    m_keyInUse = AppSecrets::usableKey(*m_deps.info);
    // A broken continuous-wear rule stops the program here.
    ContinuousWearPolicy::selfCheck();
    // Camera-session notes, one GUI-thread step per note.
    m_noteRelay = std::make_shared<NoteRelay>(NoteRelay{this});
    // Captured weakly so that a handler, or a post still in the queue, does not keep the relay
    // alive after the model has dropped it.
    std::weak_ptr<NoteRelay> relay = m_noteRelay;
    m_deps.camera->setSessionHandler([relay](const QString& note) {
        // Posted to the application object, not to the model: this runs on another thread, where
        // the model might be gone by the time it is named as the target.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relay, note] {
                if (auto alive = relay.lock())
                    alive->model->noteCameraSession(note);
            },
            Qt::QueuedConnection);
    });
    // The microphone's loss and return during a night, the same way.
    m_deps.nightAudio->setListenHandler([relay](const QString& note) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relay, note] {
                if (auto alive = relay.lock())
                    alive->model->noteMicrophone(note);
            },
            Qt::QueuedConnection);
    });
    // A notification server that comes onto the bus; the notifier calls back through the event queue.
    m_deps.notifier->setServerAppeared([relay] {
        if (auto alive = relay.lock())
            alive->model->noteNotificationServer();
    });
    // The launch event, to the event file only.
    EventFields launch;
    // The session log was already given this same text above, so it goes through writeEvent and
    // not `record`.
    launch.kind = QStringLiteral("app");
    launch.note = l10n().logOpened();
    writeEvent(launch);
    // The will-terminate notification records, and stops nothing.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &GuardModel::noteWillTerminate);
}

GuardModel::~GuardModel() {
    // Nothing is recorded or stopped. Suspended coroutines find the model gone when their service
    // answers (or their sleep ends now) and end without touching it.
    m_life.reset();
    // Dropped before the handlers are cleared, so notes already queued find nothing; clearing the
    // handlers then ends the supply of new ones.
    m_noteRelay.reset();
    m_deps.camera->setSessionHandler({});
    m_deps.nightAudio->setListenHandler({});
    m_deps.notifier->setServerAppeared({});
    // Follows the reset of `m_life`, so a coroutine woken by this cancel already finds the model
    // gone.
    m_shutdown.cancel();
    if (m_monitorTask)
        m_monitorTask->cancel.cancel();
    // Zero stands for no timer. The scheduler is not owned by the model, so a timer left running
    // could fire after the model is gone.
    if (m_settleTimer != 0)
        m_deps.scheduler->cancel(m_settleTimer);
    if (m_guardTimer != 0)
        m_deps.scheduler->cancel(m_guardTimer);
}

// Fills the members from the stored settings without writing anything back or emitting signals. A
// missing, unrecognised or out-of-range value ends in a default or at the nearest limit, so later
// code can rely on the ranges set here.
void GuardModel::restoreSettings() {
    Preferences& prefs = *m_deps.preferences;
    const QString language = prefs.stringValue(Key::language).value_or(QString());
    m_language = appLanguageFromRaw(language).value_or(AppLanguage::zh);
    const QString fill = prefs.stringValue(Key::fillMode).value_or(QString());
    m_fillMode = fillLightModeFromRaw(fill).value_or(FillLightMode::frontScreen);

    // A number stored as the other numeric type is used as that number; anything else is absent. An
    // infinity is a number out of range like any other and clamps to the range's end; NaN is none.
    const auto number = [&prefs](QLatin1StringView key) -> std::optional<double> {
        // NaN has to be refused here because std::clamp would return it unchanged. The integer
        // read comes second, so a brightness stored as the whole number 1 is still found and used
        // as 1.0.
        if (const auto d = prefs.doubleValue(key); d && !std::isnan(*d))
            return d;
        if (const auto i = prefs.intValue(key))
            return static_cast<double>(*i);
        return std::nullopt;
    };
    // Missing gives 0.85, a stored 0 gives 0.05 and a stored 3 gives 1.0, so the white screen is
    // never restored fully dark.
    m_screenBrightness = std::clamp(number(Key::brightness).value_or(0.85), 0.05, 1.0);
    m_torchLevel = TorchLevel::clamp(number(Key::torchLevel).value_or(TorchLevel::suggested));
    // Stays at 8 when neither numeric type yields a usable value.
    std::int64_t interval = 8;
    if (const auto i = prefs.intValue(Key::interval)) {
        interval = *i;
    } else if (const auto d = prefs.doubleValue(Key::interval); d && std::isfinite(*d)) {
        // Clamped while still a double, since converting a value too large for the integer type is
        // undefined: 7.9 becomes 7 and 1e30 becomes 10. Unlike the `number` helper, this branch
        // skips an infinity, which leaves the default of 8.
        interval = static_cast<std::int64_t>(std::clamp(std::trunc(*d), 5.0, 10.0));
    }
    // Does its work for values stored as integers, such as 60, which becomes 10, or 2, which
    // becomes 5.
    m_intervalSeconds = std::clamp<std::int64_t>(interval, 5, 10);
}

Moment GuardModel::now() const {
    return m_deps.scheduler->now();
}

SteadyMoment GuardModel::steadyNow() const {
    return MonitorClock::steadyMoment(m_deps.scheduler->uptimeMilliseconds());
}

// Both clocks come from the scheduler, so virtual time in a test drives the wall and the steady
// reading alike.
ClockReading GuardModel::reading() const {
    return {now(), steadyNow()};
}
bool GuardModel::isForeground() const {
    return m_deps.lifecycle->isForeground();
}
bool GuardModel::isBackground() const {
    return m_deps.lifecycle->isBackground();
}
bool GuardModel::isInactive() const {
    return m_deps.lifecycle->phase() == LifecyclePhase::inactive;
}

QAbstractItemModel* GuardModel::logs() const {
    return m_sessionLog;
}

// The answer depends on the current time, so it can change without any setter being called. That
// is why announceTexts compares it again each time.
bool GuardModel::relayClassifyCapped() const {
    return m_quotaMemory.cappedAt(now());
}

// ---- Records ----

void GuardModel::record(const QString& text, const QString& kind, const std::optional<QString>& vote,
                        const QJsonObject& extras) {
    m_recorder->record(text, kind, vote, extras);
}

void GuardModel::recordRound(const QString& text, const std::optional<QString>& vote,
                             const std::optional<QString>& error, std::optional<std::int64_t> httpStatus,
                             const std::optional<QString>& sleepDay) {
    m_recorder->recordRound(text, vote, error, httpStatus, sleepDay);
}

void GuardModel::recordLaunchNote(const QString& text) {
    record(text, QStringLiteral("app"));
}

void GuardModel::recordGuardLine(const QString& text) {
    record(text, QStringLiteral("guard"));
}

void GuardModel::noteRecordsFellBehind(int waiting) {
    record(l10n().logRecordsBehind(waiting));
}

// The counts go into the extras as numbers as well as into the text, so they can be read from the
// event line without parsing the sentence.
void GuardModel::noteRecordsCaughtUp(int droppedStills, int droppedEventLines) {
    QJsonObject extras;
    extras.insert(QStringLiteral("dropped_stills"), droppedStills);
    extras.insert(QStringLiteral("dropped_event_lines"), droppedEventLines);
    record(l10n().logRecordsCaughtUp(droppedStills, droppedEventLines), QStringLiteral("lifecycle"), std::nullopt,
           extras);
}

void GuardModel::writeEvent(const EventFields& fields) {
    m_recorder->writeEvent(fields);
}

// Completes once the writes requested earlier have run. It queues a job that does nothing but
// finish a promise, then waits for that promise's future.
QCoro::Task<> GuardModel::recordsWritten() {
    // QPromise can only be moved, while a lambda stored in a std::function must be copyable, so
    // the promise is held by a shared pointer.
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The records' writes keep their order, so this job runs after every write asked for before it.
    m_deps.records.write(RecordWrite::mark, [promise] { promise->finish(); });
    ResumeOnCaller<void> written(std::move(future));
    co_await written;
}

void GuardModel::noteCameraSession(const QString& note) {
    record(cameraSessionText(note, l10n()), QStringLiteral("camera"));
}

void GuardModel::noteMicrophone(const QString& note) {
    // A note on its way when the night ended belongs to no night.
    if (m_phase != GuardPhase::guarding)
        return;
    // Notes have the form kind:detail. "lost:a:b" gives the kind "lost" and the detail "a:b",
    // since only the first colon splits; without a colon the whole note is the kind and the detail
    // is empty. A kind not handled below returns early and leaves the snore hint and the reach as
    // they were.
    const qsizetype colon = note.indexOf(u':');
    const QStringView kind = colon < 0 ? QStringView(note) : QStringView(note).left(colon);
    const QString detail = colon < 0 ? QString() : note.mid(colon + 1);
    const L10n& text = l10n();
    if (kind == u"lost")
        record(text.logMicLost(detail));
    else if (kind == u"listening-again")
        record(text.logMicListeningAgain(detail));
    else if (kind == u"switched-back")
        record(text.logMicSwitchedBack(detail));
    else if (kind == u"muted")
        record(text.logMicMuted(detail));
    else if (kind == u"unmuted")
        record(text.logMicUnmuted(detail));
    else
        return;
    // Read from the device again instead of derived from the note, so the hint shows the present
    // state even when notes arrive late.
    setSnoreHint(l10n().snoreLine(m_deps.nightAudio->snapshot()));
    // A microphone that went may leave the night unable to notice anything, and one that came back ends that.
    followReach();
}

void GuardModel::noteWillTerminate() {
    noteEnd(l10n().appWillStop());
}

void GuardModel::noteDisplayGone() {
    noteEnd(l10n().appWillStopDisplayGone());
}

void GuardModel::noteEnd(const QString& text) {
    // Comes before the file is closed; the other way round, this closing line would itself be kept
    // out of the event file.
    record(text, QStringLiteral("app"));
    // A siren's failure or a late note that arrives while the program ends stays out of the event file.
    m_recorder->closeEventFile();
}

// ---- Tasks ----

void GuardModel::spawn(const char* what, std::function<QCoro::Task<>()> make) {
    // The task is created inside the posted call, so none of it runs within the caller, and the
    // post is dropped if the model is destroyed first. `make` is destroyed when that call ends,
    // even if its task is still suspended, so the task must not rely on the factory's captures.
    // `what` is kept as a bare pointer and must stay valid until the task ends, as a string
    // literal does.
    QMetaObject::invokeMethod(
        this, [what, make = std::move(make)] { runDetached(what, make()); }, Qt::QueuedConnection);
}

// Owns the task in its own frame until it finishes. The caller drops the returned task, so an
// exception would go unnoticed if it were not caught and logged here.
QCoro::Task<> GuardModel::runDetached(const char* what, QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        qCWarning(guardModelLog, "%s failed: %s", what, e.what());
    } catch (...) {
        qCWarning(guardModelLog, "%s failed", what);
    }
}

// ---- Published state ----

void GuardModel::announceTexts() {
    // The cap can lapse with time alone, so it is checked at each announcement and signalled only
    // when it differs from the last published value. The texts are announced regardless.
    const bool capped = relayClassifyCapped();
    if (capped != m_publishedCapped) {
        m_publishedCapped = capped;
        Q_EMIT relayClassifyCappedChanged();
    }
    Q_EMIT statusTextsChanged();
}

void GuardModel::setPhase(GuardPhase phase) {
    assign(m_phase, phase, &GuardSurface::phaseChanged);
    // Ends the guard timer on every phase other than guarding, so code that leaves the night need
    // not stop it separately.
    if (m_phase != GuardPhase::guarding)
        stopGuardTimer();
}
void GuardModel::setAlarming(bool on) {
    assign(m_alarming, on, &GuardSurface::alarmingChanged);
}
void GuardModel::setTorchEnabledFlag(bool on) {
    assign(m_torchEnabled, on, &GuardSurface::torchEnabledChanged);
}
void GuardModel::setTorchHardwareOn(bool on) {
    assign(m_torchHardwareOn, on, &GuardSurface::torchHardwareOnChanged);
}
// Emits no signal of its own: the flag feeds the status texts, so a change is announced through
// them.
void GuardModel::setCameraLive(bool live) {
    if (m_cameraLive == live)
        return;
    m_cameraLive = live;
    announceTexts();
}
void GuardModel::setAimPreviewOn(bool on) {
    assign(m_aimPreviewOn, on, &GuardSurface::aimPreviewOnChanged);
}
void GuardModel::setRoundNote(std::optional<QString> note) {
    assign(m_roundNote, std::move(note), &GuardSurface::roundNoteChanged);
}
void GuardModel::setPermissionNote(std::optional<ShownNote> note) {
    assign(m_permissionNote, std::move(note), &GuardSurface::permissionNoteChanged);
}
void GuardModel::setSnoreHint(QString hint) {
    assign(m_snoreHint, std::move(hint), &GuardSurface::snoreHintChanged);
}
void GuardModel::setHealth(std::optional<HealthSnapshot> health) {
    assign(m_health, std::move(health), &GuardSurface::healthChanged);
}
void GuardModel::setLongWearNote(std::optional<QString> note) {
    assign(m_longWearNote, std::move(note), &GuardSurface::longWearNoteChanged);
}
void GuardModel::setSettling(bool on) {
    assign(m_settling, on, &GuardSurface::settlingChanged);
}
void GuardModel::setSettleSecondsLeft(std::int64_t seconds) {
    assign(m_settleSecondsLeft, seconds, &GuardSurface::settleSecondsLeftChanged);
}

void GuardModel::setThumbnail(const QByteArray& jpeg) {
    QImage image = QImage::fromData(jpeg);
    // Data that cannot be decoded clears the thumbnail instead of leaving an older picture in
    // place.
    m_lastThumbnail = image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image));
    // Rises on every call, also when the thumbnail was cleared.
    ++m_thumbnailId;
    Q_EMIT lastThumbnailChanged();
}

// Emits without comparing, so an identical readout from a new round is announced too.
void GuardModel::setReadout(CaptureReadout readout) {
    m_lastReadout = std::move(readout);
    Q_EMIT lastReadoutChanged();
    announceTexts();
}

// Call this after changing `m_watchdog`, with the two values read before the change. If the age
// goes from 12 to 0 while the stale flag stays the same, only the age signal is emitted.
void GuardModel::publishWatchdog(std::int64_t ageBefore, bool staleBefore) {
    if (m_watchdog.judgmentAgeSeconds() != ageBefore)
        Q_EMIT judgmentAgeSecondsChanged();
    if (m_watchdog.stale() != staleBefore)
        Q_EMIT watchdogStaleChanged();
}

// Expects `m_quotaMemory` to be updated already. The announcement that follows also catches a cap
// that begins or ends with the new quota.
void GuardModel::publishQuota() {
    Q_EMIT gatewayQuotaChanged();
    announceTexts();
}

// Only mirrors the given state into the published members; nothing is stored here, so saving it is
// up to the caller.
void GuardModel::publishCloud(const CloudUploadState& state) {
    assign(m_uploadEnabled, state.uploadEnabled, &GuardSurface::uploadEnabledChanged);
    assign(m_resumeRemaining, CloudUploadPolicy::remaining(state), &GuardSurface::resumeRemainingChanged);
}

// ---- Status texts ----

namespace {

// Gathers the state behind all the home texts as of one moment. A text rule that depends on
// further state needs a field here, and changes to that state must then be announced or views keep
// the old wording.
HomeStatusInput statusInput(const GuardModel& model, bool cameraLive, Moment now) {
    HomeStatusInput in;
    in.language = model.language();
    in.phase = model.phase();
    in.alarming = model.alarming();
    in.consecutiveFailures = model.consecutiveFailures();
    in.lastReadout = model.lastReadout();
    in.settling = model.settling();
    in.settleSecondsLeft = model.settleSecondsLeft();
    in.fillMode = model.fillMode();
    in.torchHardwareOn = model.torchHardwareOn();
    in.intervalSeconds = model.intervalSeconds();
    in.snoreHint = model.snoreHint();
    in.gatewayQuota = model.gatewayQuota();
    in.relayClassifyCapped = model.relayClassifyCapped();
    in.cameraLive = cameraLive;
    in.aimPreviewOn = model.aimPreviewOn();
    in.now = now;
    return in;
}

} // namespace

// Nothing is cached: this and the readers below build a fresh input on each call, so countdowns
// and time limits follow the clock.
QString GuardModel::headline() const {
    return HomeStatusTexts::headline(statusInput(*this, m_cameraLive, now()));
}
QString GuardModel::detail() const {
    return HomeStatusTexts::detail(statusInput(*this, m_cameraLive, now()));
}
QString GuardModel::displayResult() const {
    return HomeStatusTexts::displayResult(statusInput(*this, m_cameraLive, now()));
}
QString GuardModel::displayReason() const {
    return HomeStatusTexts::displayReason(statusInput(*this, m_cameraLive, now()));
}
std::optional<QString> GuardModel::gatewayQuotaLine() const {
    return HomeStatusTexts::gatewayQuotaLine(statusInput(*this, m_cameraLive, now()));
}
bool GuardModel::showsAimPreview() const {
    return HomeStatusTexts::showsAimPreview(statusInput(*this, m_cameraLive, now()));
}
QObject* GuardModel::previewSink() const {
    return m_deps.camera->previewSink();
}

bool GuardModel::usesRelay() const {
    return AppSecrets::usesRelay(*m_deps.info);
}
bool GuardModel::cloudConfigured() const {
    return AppSecrets::cloudConfigured(*m_deps.info);
}
bool GuardModel::hasMinimaxKey() const {
    return AppSecrets::directUsable(*m_deps.info);
}
// A purpose given in the configuration wins; the localised text is used only when there is none.
QString GuardModel::notificationPurpose() const {
    return AppSecrets::notificationPurpose(*m_deps.info).value_or(l10n().notificationPurpose());
}

// The relay is tested first, so while it is in use the line says nothing about a direct key. A
// relay without a base URL is worded with an empty host.
QString GuardModel::cloudStatusLine() const {
    const L10n text = l10n();
    if (usesRelay()) {
        const auto base = AppSecrets::relayBaseURL(*m_deps.info);
        return text.relayStatus(base ? base->host() : QString());
    }
    return hasMinimaxKey() ? text.keyStatusReady(shownAddress(AppSecrets::minimaxEndpoint(*m_deps.info).toString()))
                           : text.keyStatusEmpty();
}

std::optional<QString> GuardModel::cloudProblem() const {
    return l10n().cloudProblem(AppSecrets::findings(*m_deps.info));
}

// Flattens what the views show of the cloud into five strings, so that one list comparison detects
// a change. Two of them are worded texts, so a change of language can count as a difference as
// well.
QStringList GuardModel::cloudShown() const {
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return {flag(usesRelay()), flag(cloudConfigured()), flag(hasMinimaxKey()), cloudStatusLine(),
            cloudProblem().value_or(QString())};
}

void GuardModel::recheckCloudConfiguration() {
    // A key given while the program runs is said once, when it is first used.
    QString key = AppSecrets::usableKey(*m_deps.info);
    // Compared with the last key seen, not with the one from launch. A key that is removed and
    // later put back is recorded again on its return, while the removal itself records nothing.
    if (key != m_keyInUse) {
        m_keyInUse = std::move(key);
        if (!m_keyInUse.isEmpty())
            record(l10n().logKeyInUse(), QStringLiteral("app"));
    }
    QStringList shown = cloudShown();
    if (shown == m_cloudShown)
        return;
    // Stored before anything is notified, so a recheck triggered by the signal finds no difference
    // and stops there.
    m_cloudShown = std::move(shown);
    // A cloud that came back mid-night makes the "nothing can notice" part untrue.
    followReach();
    Q_EMIT cloudConfigChanged();
}

QCoro::Task<> GuardModel::withdrawNotificationsAtQuit() {
    return m_reach->withdrawAllAtQuit();
}

std::optional<QString> GuardModel::nightWarning() const {
    // Worded on every read, so that it follows the language.
    return m_reach->notice(l10n());
}

// A confirmed snore still counts as listening. The state is taken from the device at each call, so
// it does not depend on the hint being up to date.
bool GuardModel::snoreListens() const {
    const SnoreListenState state = m_deps.nightAudio->snapshot().state;
    return state == SnoreListenState::listening || state == SnoreListenState::confirmed;
}

} // namespace somvale
