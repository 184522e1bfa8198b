/*
 * Stands in for the guard in screen tests: it keeps a plain state that tests set directly, and
 * notes the calls made to it as text instead of touching a camera, torch or network. Tests push
 * values in by field name, and every such change is followed by one burst of change signals. The
 * asynchronous calls are noted first, then wait at a shared gate, and only then change the state,
 * so a test can look at the screen while a call is still under way. A few switches decide whether
 * a call has its usual effect, which lets a test play a start or a torch that does not follow.
 */
#include "fake_guard_surface.h"

#include <QColor>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace somvale::test {

namespace {

// Only an invalid or null variant means "no note"; an empty string stays a present, empty text.
std::optional<QString> textOrAbsent(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

// The log model is a child of this object and goes with it. The role numbers here must match those
// addLogLine writes, and the names replace the model's default ones.
FakeGuardSurface::FakeGuardSurface(QObject* parent)
    : GuardSurface(parent)
    , m_logs(new QStandardItemModel(this)) {
    m_logs->setItemRoleNames({{Qt::UserRole + 1, "id"},
                              {Qt::UserRole + 2, "date"},
                              {Qt::UserRole + 3, "text"},
                              {Qt::UserRole + 4, "timeText"}});
}

// The same readout each time, so tests can expect exact texts. The time is given in UTC, so the
// instant does not depend on the zone of the machine that runs the test.
CaptureReadout FakeGuardSurface::sampleReadout() {
    CaptureReadout readout;
    readout.capturedAt =
        Moment::fromDateTime(QDateTime(QDate(2026, 1, 2), QTime(23, 41, 7, 250), QTimeZone::utc()));
    readout.vote = FrameVote::maskOn;
    readout.raw = QStringLiteral("MASK_ON");
    readout.inferMs = 850;
    readout.captureToJudgeMs = 900;
    readout.roundMs = 1200;
    return readout;
}

// Announces everything at once, whichever field changed, so callers need not know which signal
// belongs to which field. Directly connected slots run inside this call and read the state right
// away, so the state must be fully written before it. A test that counts one signal also counts
// the bursts caused by other fields.
void FakeGuardSurface::touch() {
    Q_EMIT languageChanged();
    Q_EMIT fillModeChanged();
    Q_EMIT screenBrightnessChanged();
    Q_EMIT torchEnabledChanged();
    Q_EMIT torchLevelChanged();
    Q_EMIT intervalSecondsChanged();
    Q_EMIT phaseChanged();
    Q_EMIT alarmingChanged();
    Q_EMIT torchHardwareOnChanged();
    Q_EMIT torchStatusChanged();
    Q_EMIT torchErrorChanged();
    Q_EMIT permissionNoteChanged();
    Q_EMIT roundNoteChanged();
    Q_EMIT volumeWarningChanged();
    Q_EMIT sampleNoteChanged();
    Q_EMIT micNoteChanged();
    Q_EMIT notificationNoteChanged();
    Q_EMIT nightWarningChanged();
    Q_EMIT busyChanged();
    Q_EMIT whiteScreenActiveChanged();
    Q_EMIT lastReadoutChanged();
    Q_EMIT lastThumbnailChanged();
    Q_EMIT snoreHintChanged();
    Q_EMIT healthChanged();
    Q_EMIT uploadEnabledChanged();
    Q_EMIT resumeRemainingChanged();
    Q_EMIT gatewayQuotaChanged();
    Q_EMIT relayClassifyCappedChanged();
    Q_EMIT longWearNoteChanged();
    Q_EMIT judgmentAgeSecondsChanged();
    Q_EMIT watchdogStaleChanged();
    Q_EMIT settlingChanged();
    Q_EMIT settleSecondsLeftChanged();
    Q_EMIT aimPreviewOnChanged();
    Q_EMIT statusTextsChanged();
    Q_EMIT cloudConfigChanged();
}

// Writes one field as given: nothing is clamped and nothing goes into the noted calls. So
// set("intervalSeconds", 60) stores 60, where setInterval(60) stores 10. Enum fields take numbers,
// and for the language and the fill mode any number but 1 means the first choice. An unknown name
// ends the program, so a misspelt field cannot pass as a test that changed nothing.
void FakeGuardSurface::set(const QString& name, const QVariant& value) {
    State& s = state;
    const QString& n = name;
    if (n == u"language")
        s.language = value.toInt() == 1 ? AppLanguage::en : AppLanguage::zh;
    else if (n == u"fillMode")
        s.fillMode = value.toInt() == 1 ? FillLightMode::rearAmbient : FillLightMode::frontScreen;
    else if (n == u"screenBrightness")
        s.screenBrightness = value.toDouble();
    else if (n == u"torchEnabled")
        s.torchEnabled = value.toBool();
    else if (n == u"torchLevel")
        s.torchLevel = value.toDouble();
    else if (n == u"intervalSeconds")
        s.intervalSeconds = value.toInt();
    else if (n == u"phase")
        s.phase = static_cast<GuardPhase>(value.toInt());
    else if (n == u"alarming")
        s.alarming = value.toBool();
    else if (n == u"torchHardwareOn")
        s.torchHardwareOn = value.toBool();
    else if (n == u"torchStatus")
        s.torchStatus = value.toString();
    else if (n == u"torchLevelSupported")
        s.torchLevelSupported = value.toBool();
    else if (n == u"torchError")
        s.torchError = textOrAbsent(value);
    else if (n == u"permissionNote")
        s.permissionNote = textOrAbsent(value);
    else if (n == u"roundNote")
        s.roundNote = textOrAbsent(value);
    else if (n == u"volumeWarning")
        s.volumeWarning = textOrAbsent(value);
    else if (n == u"sampleNote")
        s.sampleNote = textOrAbsent(value);
    else if (n == u"micNote")
        s.micNote = textOrAbsent(value);
    else if (n == u"notificationNote")
        s.notificationNote = textOrAbsent(value);
    else if (n == u"nightWarning")
        s.nightWarning = textOrAbsent(value);
    else if (n == u"busy")
        s.busy = value.toBool();
    else if (n == u"whiteScreenActive")
        s.whiteScreenActive = value.toBool();
    else if (n == u"lastReadout")
        s.lastReadout = value.toBool() ? std::optional(sampleReadout()) : std::nullopt;
    else if (n == u"lastThumbnail") {
        // The value is a colour name: the picture is one flat colour, which a test can recognise
        // on the screen. No value takes the picture away.
        if (value.isValid() && !value.isNull()) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(QColor(value.toString()));
            s.lastThumbnail = image;
        } else {
            s.lastThumbnail.reset();
        }
        // Counts up when the picture is cleared or set to the same colour again too, so each set
        // gives a new id.
        ++s.thumbnailId;
    } else if (n == u"snoreHint")
        s.snoreHint = value.toString();
    else if (n == u"snoreListens")
        s.snoreListens = value.toBool();
    else if (n == u"healthScore")
        s.health = value.isValid() && !value.isNull()
                       ? std::optional(HealthSnapshot{value.toLongLong(), 850, 0})
                       : std::nullopt;
    else if (n == u"uploadEnabled")
        s.uploadEnabled = value.toBool();
    else if (n == u"resumeRemaining")
        s.resumeRemaining = value.toInt();
    else if (n == u"relayClassifyCapped")
        s.relayClassifyCapped = value.toBool();
    else if (n == u"longWearNote")
        s.longWearNote = textOrAbsent(value);
    else if (n == u"judgmentAgeSeconds")
        s.judgmentAgeSeconds = value.toInt();
    else if (n == u"watchdogStale")
        s.watchdogStale = value.toBool();
    else if (n == u"settling")
        s.settling = value.toBool();
    else if (n == u"headline")
        s.headline = value.toString();
    else if (n == u"detail")
        s.detail = value.toString();
    else if (n == u"displayResult")
        s.displayResult = value.toString();
    else if (n == u"displayReason")
        s.displayReason = value.toString();
    else if (n == u"gatewayQuotaLine")
        s.gatewayQuotaLine = textOrAbsent(value);
    else if (n == u"showsAimPreview")
        s.showsAimPreview = value.toBool();
    else if (n == u"cloudConfigured")
        s.cloudConfigured = value.toBool();
    else if (n == u"notificationPurpose")
        s.notificationPurpose = value.toString();
    else if (n == u"cloudStatusLine")
        s.cloudStatusLine = value.toString();
    else if (n == u"cloudProblem")
        s.cloudProblem = textOrAbsent(value);
    else
        qFatal("FakeGuardSurface: no field %s", qUtf8Printable(n));
    touch();
}

// Counts a call with or without its argument: "setInterval" finds "setInterval:7", and
// "setTorchEnabled:true" finds just that argument. The colon keeps longer names apart:
// "openAimPreview" must not count "openAimPreviewIfAllowed".
int FakeGuardSurface::count(const QString& call) const {
    return static_cast<int>(std::count_if(calls.cbegin(), calls.cend(), [&call](const QString& entry) {
        return entry == call || entry.startsWith(call + u':');
    }));
}

void FakeGuardSurface::addLogLine(const QString& time, const QString& text) {
    auto* item = new QStandardItem;
    // The id is the row count before the append, so the first line is "0"; ids stay unique as long
    // as no row is removed.
    item->setData(QString::number(m_logs->rowCount()), Qt::UserRole + 1);
    item->setData(text, Qt::UserRole + 3);
    item->setData(time, Qt::UserRole + 4);
    // The model takes ownership of the item.
    m_logs->appendRow(item);
}

// The one place where the asynchronous calls wait. They note themselves before coming here, and a
// QCoro task runs at once up to its first real wait, so a held call is already visible to count().
QCoro::Task<> FakeGuardSurface::passGate() {
    auto passage = gate.pass();
    co_await passage;
}

// The switch is read after the gate, so a test may still change it while the start is held. With
// it off the start ends without a new phase and without signals.
QCoro::Task<> FakeGuardSurface::startAsync() {
    calls.append(QStringLiteral("start"));
    auto wait = passGate();
    co_await wait;
    if (startGuards) {
        state.phase = GuardPhase::guarding;
        touch();
    }
}

// Stops from whatever phase holds once the gate is passed, even if guarding never began.
QCoro::Task<> FakeGuardSurface::stopAsync() {
    calls.append(QStringLiteral("stop"));
    auto wait = passGate();
    co_await wait;
    state.phase = GuardPhase::stopped;
    touch();
}

QCoro::Task<> FakeGuardSurface::leaveForegroundAsync() {
    calls.append(QStringLiteral("leaveForeground"));
    auto wait = passGate();
    co_await wait;
    // Checked after the wait, not before: if a stop got through in the meantime, the phase stays
    // stopped and is not overwritten. Outside guarding nothing changes and no signal is sent.
    if (state.phase == GuardPhase::guarding) {
        state.phase = GuardPhase::leftForeground;
        touch();
    }
}

// Until the gate lets it through, the state still shows the old mode, while the call is already
// noted with the new one.
QCoro::Task<> FakeGuardSurface::setFillModeAsync(FillLightMode mode) {
    calls.append(QStringLiteral("setFillMode:") + rawValue(mode));
    auto wait = passGate();
    co_await wait;
    state.fillMode = mode;
    touch();
}

QCoro::Task<> FakeGuardSurface::setTorchEnabledAsync(bool enabled) {
    calls.append(enabled ? QStringLiteral("setTorchEnabled:true") : QStringLiteral("setTorchEnabled:false"));
    auto wait = passGate();
    co_await wait;
    // With the switch off the call is noted but the torch stays as it was, and no signal tells the
    // screen otherwise.
    if (torchSwitchFollows) {
        state.torchEnabled = enabled;
        touch();
    }
}

// Gives no answer of its own: a test that wants a note about the microphone sets "micNote" itself.
QCoro::Task<> FakeGuardSurface::requestMicrophoneAsync() {
    calls.append(QStringLiteral("requestMicrophone"));
    auto wait = passGate();
    co_await wait;
}

QCoro::Task<> FakeGuardSurface::requestNotificationsAsync() {
    calls.append(QStringLiteral("requestNotifications"));
    auto wait = passGate();
    co_await wait;
}

QCoro::Task<> FakeGuardSurface::captureSampleAsync() {
    calls.append(QStringLiteral("captureSample"));
    // Busy is raised and announced before the gate, so a test that holds the gate sees the screen
    // in its busy state.
    state.busy = true;
    touch();
    auto wait = passGate();
    co_await wait;
    // Busy ends and the note appears before the one burst of signals, so no slot sees the one
    // without the other.
    state.busy = false;
    state.sampleNote = QStringLiteral("面罩正常");
    touch();
}

QCoro::Task<> FakeGuardSurface::openAimPreviewAsync() {
    calls.append(QStringLiteral("openAimPreview"));
    auto wait = passGate();
    co_await wait;
}

// Makes no check of permission here; the separate name lets a test tell which of the two ways in
// the screen used.
QCoro::Task<> FakeGuardSurface::openAimPreviewIfAllowedAsync() {
    calls.append(QStringLiteral("openAimPreviewIfAllowed"));
    auto wait = passGate();
    co_await wait;
}

void FakeGuardSurface::resumeUpload() {
    calls.append(QStringLiteral("resumeUpload"));
}

// The call is noted even when no alarm sounds. With the switch off the alarm goes on, and signals
// are sent only when an alarm really ended.
void FakeGuardSurface::acknowledgeAlarm() {
    calls.append(QStringLiteral("acknowledgeAlarm"));
    if (acknowledgeEndsAlarm && state.alarming) {
        state.alarming = false;
        touch();
    }
}

void FakeGuardSurface::resumeLoopIfStillGuarding() {
    calls.append(QStringLiteral("resumeLoopIfStillGuarding"));
}

// The flag becomes part of the noted text, so a test can count "wokeAfterSleepEndedNight:true"
// apart from the false ones.
void FakeGuardSurface::wokeAfterSleepEndedNight(bool newNightStarts) {
    calls.append(QStringLiteral("wokeAfterSleepEndedNight:") +
                 (newNightStarts ? QStringLiteral("true") : QStringLiteral("false")));
}

void FakeGuardSurface::setLanguage(AppLanguage language) {
    calls.append(QStringLiteral("setLanguage:") + rawValue(language));
    state.language = language;
    touch();
}

// Notes the number as asked but keeps it within 5 to 10: setInterval(30) is noted as
// "setInterval:30" and stores 10, setInterval(2) stores 5. A test can thus check both what the
// screen sent and what it then shows.
void FakeGuardSurface::setInterval(int seconds) {
    calls.append(QStringLiteral("setInterval:") + QString::number(seconds));
    state.intervalSeconds = std::clamp(seconds, 5, 10);
    touch();
}

// As with the interval, the note holds the raw value and the state the clamped one: 0 is noted as
// "0" and stored as 0.05.
void FakeGuardSurface::setScreenBrightness(double value) {
    calls.append(QStringLiteral("setScreenBrightness:") + QString::number(value));
    state.screenBrightness = std::clamp(value, 0.05, 1.0);
    touch();
}

// The level cannot reach 0 this way, as 0.01 is the least; switching the torch off is a call of
// its own.
void FakeGuardSurface::setTorchLevel(double value) {
    calls.append(QStringLiteral("setTorchLevel:") + QString::number(value));
    state.torchLevel = std::clamp(value, 0.01, 1.0);
    touch();
}

void FakeGuardSurface::openSystemSettings() {
    calls.append(QStringLiteral("openSystemSettings"));
}

} // namespace somvale::test
