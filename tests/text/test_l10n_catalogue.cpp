/*
 * Checks the texts of L10n in English and Chinese: the fixed ones exist in both, each text keeps
 * to its language, and none speaks of a phone. kFixedTexts lists the members without arguments,
 * and everyText() renders those and then the composed texts for one catalogue, in an order that is
 * the same for both languages, so that two results can be paired by position. The _data functions
 * turn these lists into rows, and the test functions judge each row with hasHan(), latinWords() or
 * a pattern. A new catalogue member is covered once it is added to the table or to everyText().
 */
#include "cloud/minimax_error.h"
#include "cloud/relay_error.h"
#include "devices/capture_error.h"
#include "devices/torch_report.h"
#include "policies/alarm_decision.h"
#include "policies/snore_snapshot.h"
#include "text/capture_readout.h"
#include "text/l10n.h"

#include <QRegularExpression>

#include <QTest>

#include "support/test_registry.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

using namespace somvale;
using namespace Qt::StringLiterals;

namespace {

using FixedText = QString (L10n::*)() const;

// Every catalogue member that takes no argument.
const std::pair<const char*, FixedText> kFixedTexts[] = {
    {"brand", &L10n::brand},
    {"appName", &L10n::appName},
    {"disclaimer", &L10n::disclaimer},
    {"foregroundLimit", &L10n::foregroundLimit},
    {"start", &L10n::start},
    {"stop", &L10n::stop},
    {"stopSound", &L10n::stopSound},
    {"soundStoppedHere", &L10n::soundStoppedHere},
    {"lastCaptureTitle", &L10n::lastCaptureTitle},
    {"capturedLabel", &L10n::capturedLabel},
    {"resultWord", &L10n::resultWord},
    {"takingFirst", &L10n::takingFirst},
    {"settleDetail", &L10n::settleDetail},
    {"settleDone", &L10n::settleDone},
    {"maskSeenWhileSettling", &L10n::maskSeenWhileSettling},
    {"aimAtPillow", &L10n::aimAtPillow},
    {"aimPreviewButton", &L10n::aimPreviewButton},
    {"resumeUpload", &L10n::resumeUpload},
    {"settingsClosed", &L10n::settingsClosed},
    {"sectionLight", &L10n::sectionLight},
    {"sectionPhone", &L10n::sectionPhone},
    {"sectionPermissions", &L10n::sectionPermissions},
    {"languageLabel", &L10n::languageLabel},
    {"intervalLabel", &L10n::intervalLabel},
    {"brightnessLabel", &L10n::brightnessLabel},
    {"torchLevelLabel", &L10n::torchLevelLabel},
    {"keyStatusEmpty", &L10n::keyStatusEmpty},
    {"micButton", &L10n::micButton},
    {"notifyButton", &L10n::notifyButton},
    {"healthTitle", &L10n::healthTitle},
    {"calibrateTitle", &L10n::calibrateTitle},
    {"logsTitle", &L10n::logsTitle},
    {"healthComingSoon", &L10n::healthComingSoon},
    {"baselineComingSoon", &L10n::baselineComingSoon},
    {"sampleWhileGuarding", &L10n::sampleWhileGuarding},
    {"captureSample", &L10n::captureSample},
    {"refreshSamples", &L10n::refreshSamples},
    {"samplesEmpty", &L10n::samplesEmpty},
    {"logsComingSoon", &L10n::logsComingSoon},
    {"logsEmpty", &L10n::logsEmpty},
    {"logsDiskTitle", &L10n::logsDiskTitle},
    {"logsDiskEmpty", &L10n::logsDiskEmpty},
    {"rowVersion", &L10n::rowVersion},
    {"rowPhase", &L10n::rowPhase},
    {"rowFill", &L10n::rowFill},
    {"rowTorch", &L10n::rowTorch},
    {"rowCamera", &L10n::rowCamera},
    {"rowDevice", &L10n::rowDevice},
    {"rowBattery", &L10n::rowBattery},
    {"rowHealth", &L10n::rowHealth},
    {"rowInterval", &L10n::rowInterval},
    {"rowLastResult", &L10n::rowLastResult},
    {"rowCaptureTime", &L10n::rowCaptureTime},
    {"rowLatency", &L10n::rowLatency},
    {"rowSnore", &L10n::rowSnore},
    {"rowSoundOutput", &L10n::rowSoundOutput},
    {"rowKey", &L10n::rowKey},
    {"healthPending", &L10n::healthPending},
    {"keyYes", &L10n::keyYes},
    {"relayShort", &L10n::relayShort},
    {"keyYesRelayOff", &L10n::keyYesRelayOff},
    {"keyNoRelayOff", &L10n::keyNoRelayOff},
    {"keyNo", &L10n::keyNo},
    {"cameraAllowed", &L10n::cameraAllowed},
    {"cameraBlocked", &L10n::cameraBlocked},
    {"cameraNoneFound", &L10n::cameraNoneFound},
    {"cameraNotAsked", &L10n::cameraNotAsked},
    {"valueUnknown", &L10n::valueUnknown},
    {"torchOffNow", &L10n::torchOffNow},
    {"batteryUnknown", &L10n::batteryUnknown},
    {"micGranted", &L10n::micGranted},
    {"micDenied", &L10n::micDenied},
    {"micNone", &L10n::micNone},
    {"micNoneNoCloud", &L10n::micNoneNoCloud},
    {"micNotKnownYet", &L10n::micNotKnownYet},
    {"logMicNone", &L10n::logMicNone},
    {"logMicNotKnownYet", &L10n::logMicNotKnownYet},
    {"logMicAppeared", &L10n::logMicAppeared},
    {"notifyGranted", &L10n::notifyGranted},
    {"notifyDenied", &L10n::notifyDenied},
    {"notifyDeniedAlone", &L10n::notifyDeniedAlone},
    {"sirenNoOutput", &L10n::sirenNoOutput},
    {"cameraNotFound", &L10n::cameraNotFound},
    {"cameraNoRights", &L10n::cameraNoRights},
    {"unjudged", &L10n::unjudged},
    {"noKeyReason", &L10n::noKeyReason},
    {"sampleUnjudgedReason", &L10n::sampleUnjudgedReason},
    {"sampleFallbackResult", &L10n::sampleFallbackResult},
    {"aimSoftResult", &L10n::aimSoftResult},
    {"aimSoftHint", &L10n::aimSoftHint},
    {"pausedResult", &L10n::pausedResult},
    {"pausedReason", &L10n::pausedReason},
    {"pausedAlarm", &L10n::pausedAlarm},
    {"localOnlyResult", &L10n::localOnlyResult},
    {"resumeExhausted", &L10n::resumeExhausted},
    {"waitingFrame", &L10n::waitingFrame},
    {"resumeAlready", &L10n::resumeAlready},
    {"relayFallback", &L10n::relayFallback},
    {"cloudProbe", &L10n::cloudProbe},
    {"circuitLocal", &L10n::circuitLocal},
    {"circuitOpened", &L10n::circuitOpened},
    {"circuitClosed", &L10n::circuitClosed},
    {"gatewayQuotaRetry", &L10n::gatewayQuotaRetry},
    {"gatewayQuotaSoftUnknown", &L10n::gatewayQuotaSoftUnknown},
    {"donationPending", &L10n::donationPending},
    {"longWearTitle", &L10n::longWearTitle},
    {"guardInterrupted", &L10n::guardInterrupted},
    {"guardFailedTitle", &L10n::guardFailedTitle},
    {"guardStalled", &L10n::guardStalled},
    {"logOpened", &L10n::logOpened},
    {"logStarted", &L10n::logStarted},
    {"logStopped", &L10n::logStopped},
    {"logStoppedDuringAlarm", &L10n::logStoppedDuringAlarm},
    {"logLeft", &L10n::logLeft},
    {"logLeftLight", &L10n::logLeftLight},
    {"logResumedAfterInactive", &L10n::logResumedAfterInactive},
    {"logCameraNotFound", &L10n::logCameraNotFound},
    {"logCameraNoRights", &L10n::logCameraNoRights},
    {"logTorchOff", &L10n::logTorchOff},
    {"logAlarmStopped", &L10n::logAlarmStopped},
    {"logAlarmSilent", &L10n::logAlarmSilent},
    {"logSirenNoOutput", &L10n::logSirenNoOutput},
    {"logNobodyReached", &L10n::logNobodyReached},
    {"cameraResumed", &L10n::cameraResumed},
    {"appWillStop", &L10n::appWillStop},
    {"appWillStopDisplayGone", &L10n::appWillStopDisplayGone},
    {"notifyAlarmTitle", &L10n::notifyAlarmTitle},
    {"notifyAlarmBody", &L10n::notifyAlarmBody},
    {"notifySleptTitle", &L10n::notifySleptTitle},
    {"notifySleptBody", &L10n::notifySleptBody},
    {"notifyWokeTitle", &L10n::notifyWokeTitle},
    {"notifyWokeBody", &L10n::notifyWokeBody},
    {"logWokeNewNight", &L10n::logWokeNewNight},
    {"notificationPurpose", &L10n::notificationPurpose},
    {"closeDuringNightTitle", &L10n::closeDuringNightTitle},
    {"closeDuringNightBody", &L10n::closeDuringNightBody},
    {"keepGuarding", &L10n::keepGuarding},
    {"stopAndQuit", &L10n::stopAndQuit},
    {"rowCloudProblem", &L10n::rowCloudProblem},
    {"reasonNoKey", &L10n::reasonNoKey},
    {"nothingDetectsTitle", &L10n::nothingDetectsTitle},
    {"nothingWakesTitle", &L10n::nothingWakesTitle},
    {"uploadNoteNoCloud", &L10n::uploadNoteNoCloud},
    {"micDeniedNoCloud", &L10n::micDeniedNoCloud},
};

// Every text of one catalogue: the fixed texts and each composed text in all its branches, with
// arguments that carry no words of their own (numbers, a file path, the devices' texts).
QList<std::pair<QString, QString>> everyText(const L10n& t)
{
    // What is added, and in which order, must not depend on the language of t:
    // everyTextKeepsToItsLanguage_data() matches the English and the Chinese list by index, and
    // one entry more or less would pair unrelated texts from there on.
    QList<std::pair<QString, QString>> texts;
    // The name serves the row titles alone and may repeat; the data functions put the index behind
    // it.
    const auto add = [&texts](const QString& name, const QString& text) { texts.append({name, text}); };
    for (const auto& [name, member] : kFixedTexts)
        add(QString::fromLatin1(name), (t.*member)());

    // The enumerators here and in the lists below are written out by hand, so a new one is not
    // covered until it is added.
    const GuardPhase phases[] = {GuardPhase::idle, GuardPhase::guarding, GuardPhase::stopped,
                                 GuardPhase::leftForeground};
    const FillLightMode modes[] = {FillLightMode::frontScreen, FillLightMode::rearAmbient};
    // 4 phases, 2 modes, 2 torch states and 2 alarm states make 32 rounds with two texts each, 64
    // entries. headline() does not take the mode, so its 16 distinct calls are each made twice;
    // the repeats do no harm.
    for (const GuardPhase phase : phases) {
        for (const FillLightMode mode : modes) {
            for (const bool torch : {false, true}) {
                for (const bool alarming : {false, true}) {
                    add(u"detail"_s, t.detail(phase, mode, torch, 8, alarming, std::nullopt, std::nullopt));
                    // headline() takes a number where detail() takes the flag, so the torch states
                    // become 5 and 0.
                    add(u"headline"_s, t.headline(phase, alarming, torch ? 5 : 0, std::nullopt, false));
                }
            }
        }
    }
    // The loops above pass no vote, so the branches that depend on one are reached here, in the
    // guarding phase without an alarm.
    for (const FrameVote vote : {FrameVote::maskOn, FrameVote::maskOff, FrameVote::noPerson, FrameVote::uncertain}) {
        add(u"headline"_s, t.headline(GuardPhase::guarding, false, 0, vote, false));
        add(u"resultLabel"_s, t.resultLabel(vote, false));
        // The second argument is a single space: not empty, yet without a word or a Han character
        // that a language check would hold against the catalogue.
        add(u"cloudReason"_s, t.cloudReason(vote, u" "_s));
    }
    // The other headline() calls leave the sixth argument at its default; this one covers the
    // branch behind it.
    add(u"headline aim"_s, t.headline(GuardPhase::guarding, false, 0, std::nullopt, false, true));
    // Both values of the flag are rendered for each mode, so the 2 modes give 8 texts here.
    for (const FillLightMode mode : modes) {
        add(u"fillName"_s, t.fillName(mode));
        add(u"fillHint"_s, t.fillHint(mode, false));
        add(u"fillHint level"_s, t.fillHint(mode, true));
        add(u"logFill"_s, t.logFill(mode));
    }
    for (const bool level : {false, true}) {
        add(u"torchSwitch"_s, t.torchSwitch(level));
        add(u"torchHint"_s, t.torchHint(level));
    }
    add(u"settleHeadline"_s, t.settleHeadline(42));
    add(u"uploadNote key"_s, t.uploadNote(true));
    add(u"uploadNote"_s, t.uploadNote(false));
    add(u"latencyLine"_s, t.latencyLine(CaptureReadout{}));
    add(u"latencyValue"_s, t.latencyValue(CaptureReadout{}));
    add(u"lastJudgment"_s, t.lastJudgment(9));
    add(u"resumeRemaining"_s, t.resumeRemaining(3));
    // This host has no slash, so latinWords() lets it pass only because kNamesInChinese lists it;
    // another host here needs a change there. The address in the next call has slashes and, when
    // shown whole, counts as a path.
    add(u"relayStatus"_s, t.relayStatus(u"relay.example.org"_s));
    add(u"keyStatusReady"_s, t.keyStatusReady(u"https://llm.example.org/v1/chat"_s));
    add(u"logsDiskHint"_s, t.logsDiskHint(u"~/.local/share/Somvale/MaskFrames/night-events.jsonl"_s));
    add(u"logsDiskHint no folder"_s, t.logsDiskHint(QString()));
    // The reason comes from the same catalogue. A literal in one language would end up inside the
    // other language's text and fail its check.
    add(u"noJudgeNotice"_s, t.noJudgeNotice(t.reasonNoKey(), u"~/.config/Somvale/secrets.json"_s));
    const SoundOutputState outputs[] = {SoundOutputState::ready, SoundOutputState::suspended, SoundOutputState::muted,
                                        SoundOutputState::none, SoundOutputState::notAnswering,
                                        SoundOutputState::unknown};
    for (const SoundOutputState output : outputs)
        add(u"soundOutputValue"_s, t.soundOutputValue(output));
    // The label is taken from t for the same reason: pair() is given it ready-made.
    add(u"pair"_s, t.pair(t.rowBattery(), QString()));
    const SnoreListenState snores[] = {SnoreListenState::off, SnoreListenState::denied, SnoreListenState::unavailable,
                                       SnoreListenState::listening, SnoreListenState::confirmed,
                                       SnoreListenState::muted};
    // A new snapshot for each state, so that nothing but the state differs between these texts.
    for (const SnoreListenState state : snores) {
        SnoreSnapshot snapshot;
        snapshot.state = state;
        add(u"snoreLine"_s, t.snoreLine(snapshot));
    }
    // The two kinds of decision are built by their own factories, so each needs a call of its own.
    add(u"decisionLine camera"_s, t.decisionLine(AlarmDecision::camera(true), QString()));
    add(u"decisionLine snore"_s, t.decisionLine(AlarmDecision::snore(14, std::nullopt), QString()));
    add(u"snorePending"_s, t.snorePending(3, 10, QString()));
    add(u"resumeAccepted"_s, t.resumeAccepted(2));
    add(u"autoResumed"_s, t.autoResumed(2));
    add(u"uploadStopped"_s, t.uploadStopped(10, 2));
    add(u"longWearReminder"_s, t.longWearReminder(13));
    add(u"gatewayQuotaSoftEmpty"_s, t.gatewayQuotaSoftEmpty(GatewayQuota{}));
    add(u"gatewayQuotaLow"_s, t.gatewayQuotaLow(GatewayQuota{}));
    add(u"logTorchOn"_s, t.logTorchOn(torchLevelStatus(0.02f)));
    for (const bool granted : {false, true}) {
        add(u"logMic"_s, t.logMic(granted));
        add(u"logNotify"_s, t.logNotify(granted));
    }
    add(u"logNotifyFailed"_s, t.logNotifyFailed(QString()));
    add(u"logMicLost"_s, t.logMicLost(QString()));
    add(u"logMicListeningAgain"_s, t.logMicListeningAgain(QString()));
    add(u"logMicSwitchedBack"_s, t.logMicSwitchedBack(QString()));
    add(u"logMicMuted"_s, t.logMicMuted(QString()));
    add(u"logMicUnmuted"_s, t.logMicUnmuted(QString()));
    // The time is digits and signs without a letter, so it passes the check for foreign words in
    // the Chinese text.
    add(u"logRound"_s, t.logRound(u"23:01:02.345"_s, QString(), 1, 2, 3));
    add(u"logAlarm"_s, t.logAlarm(QString()));
    add(u"logSample"_s, t.logSample(QString()));
    add(u"volumeLow"_s, t.volumeLow(20));
    add(u"cameraInterrupted"_s, t.cameraInterrupted(QString()));
    add(u"cameraRuntime"_s, t.cameraRuntime(QString()));

    // A generic lambda, because the error types below are separate classes: each call picks the
    // failureMessage() that fits the type it is given. All these entries share one name, and the
    // index in the row title tells them apart.
    const auto failure = [&](const auto& error) { add(u"failureMessage"_s, t.failureMessage(error)); };
    // One error from each factory named here; messages are left empty and the status codes further
    // down are digits, so the words that remain are the catalogue's.
    for (const CaptureError& error : {CaptureError::failed(QString()), CaptureError::noCamera(),
                                      CaptureError::notRunning(), CaptureError::timeout(), CaptureError::empty(),
                                      CaptureError::stopped()})
        failure(error);
    for (const MiniMaxError& error : {MiniMaxError::http(500, QString()), MiniMaxError::api(QString()),
                                      MiniMaxError::transport(QString()), MiniMaxError::missingKey(),
                                      MiniMaxError::emptyImage(), MiniMaxError::emptyContent(),
                                      MiniMaxError::badJSON()})
        failure(error);
    for (const RelayError& error : {RelayError::http(RelayHTTPError{502, QString(), {}, {}, {}}),
                                    RelayError::transport(QString()), RelayError::disabled(),
                                    RelayError::emptyImage(), RelayError::badJSON()})
        failure(error);
    // A plain standard exception covers an error that is none of the three classes above.
    failure(std::runtime_error(""));

    // The devices' torch texts, as the screens and the session log show them.
    using namespace TorchTexts;
    // These names come from TorchTexts. The views are the very strings the devices report, so
    // torchText() is tested with its real input and not with copies that could drift apart.
    const QStringView deviceTexts[] = {off, cannotTurnOn, onNotSupported, setFailed, onOffOnly, cameraNotRunning,
                                       sessionNotRunning, rearSessionNotRunning, unavailable, cameraNotOpen, noTorch,
                                       noLight, noLightToTry, noRearCamera, noRearCameraToTry, sessionDidNotStart,
                                       rearCannotJoin};
    // The device's text becomes part of the entry's name, so a failing row shows which one was
    // being translated.
    for (const QStringView text : deviceTexts)
        add(u"torchText "_s + text, t.torchText(text.toString()));
    // These two carry a value, a level and a code behind rearOpenFailedPrefix, so they are
    // composed here and cannot stand in the array of constants above.
    add(u"torchText level"_s, t.torchText(torchLevelStatus(0.02f)));
    add(u"torchText open failed"_s, t.torchText(rearOpenFailedPrefix + u"-16"_s));
    return texts;
}

// Latin words a Chinese text may hold: names, protocols, units and the values passed through.
const QStringList kNamesInChinese = {
    u"Somvale"_s, u"MiniMax"_s, u"Key"_s, u"MINIMAX_API_KEY"_s, u"PAP"_s, u"JSON"_s, u"HTTP"_s,
    u"ms"_s, u"s"_s, u"MB"_s, u"relay.example.org"_s, u"telemetry"_s, u"kind=round"_s, u"prompt=-1"_s,
    // The camera group's name and the command that joins it.
    u"Debian"_s, u"video"_s, u"sudo"_s, u"adduser"_s, u"USER"_s,
};

// The Latin words of a text, file paths and words of a known name left out.
QStringList latinWords(const QString& text)
{
    QStringList words;
    // A word begins at a letter, may have ~, . or / in front, and runs on through digits and the
    // signs listed. So prompt=-1 and relay.example.org are one word each and are compared whole,
    // while "12.3s" gives just "s". Han characters end a word, so no space is needed around a name
    // inside Chinese text. A full stop or colon right behind a name is taken in as well, and the
    // result no longer equals the listed name.
    static const QRegularExpression word(u"[~./]*[A-Za-z][A-Za-z0-9_.=/~:-]*"_s);
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        // The pattern takes in the leading signs, so ~/.config/Somvale/secrets.json arrives as one
        // piece and passes by its slash; a bare file name passes by its ending.
        const bool path = found.contains(u'/') || found.endsWith(u".json"_s) || found.endsWith(u".jsonl"_s);
        // The comparison respects case: "Key" is allowed in Chinese text, "key" is not.
        if (!path && !kNamesInChinese.contains(found))
            words.append(found);
    }
    return words;
}

bool hasHan(const QString& text)
{
    // One Han character is enough. Digits, spaces and punctuation shared between scripts do not
    // count, and an empty text gives false, so a caller that needs a text to exist must check that
    // separately.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

} // namespace

// Qt Test calls each slot once for every row its _data companion adds, and a slot without one a
// single time. The slots stay private and without arguments because testFunctions() in
// tests/test_main.cpp picks just those when it splits a run into shards.
class TestL10nCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each fixed text exists in both languages, and each language's literal sits in its own slot: no
    // Chinese in the English text, Chinese in the Chinese text (only the product name is the same in both).
    void fixedTextsExistInBothLanguages_data()
    {
        // The column names and types must match the QFETCH lines of the test function, which looks
        // them up by name at run time.
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        const L10n en(AppLanguage::en);
        const L10n zh(AppLanguage::zh);
        // The member's name is the row's title, so a failure names the text and the row can be run
        // alone.
        for (const auto& [name, member] : kFixedTexts)
            QTest::newRow(name) << (en.*member)() << (zh.*member)();
    }

    void fixedTextsExistInBothLanguages()
    {
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // Comes before the script checks, since an empty English text holds no Han and would pass
        // them.
        QVERIFY(!english.isEmpty());
        QVERIFY(!chinese.isEmpty());
        QVERIFY2(!hasHan(english), qPrintable(english));
        // Where the English text is exactly the product name, the Chinese one must equal it.
        // Everywhere else the Chinese text needs at least one Han character, so an English literal
        // copied into the Chinese slot fails.
        const bool sameInBoth = english == u"Somvale"_s;
        QVERIFY2(sameInBoth ? chinese == english : hasHan(chinese), qPrintable(chinese));
    }

    // Nothing Chinese in English mode, and no English in Chinese mode (names, units and paths aside).
    void everyTextKeepsToItsLanguage_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        const auto english = everyText(L10n(AppLanguage::en));
        const auto chinese = everyText(L10n(AppLanguage::zh));
        // Guards the loop below, which reads both lists with one index: QCOMPARE returns from this
        // function when the lengths differ, before the shorter list could be overrun.
        QCOMPARE(english.size(), chinese.size());
        // The index makes the titles unique, since names repeat ("detail" alone occurs 32 times).
        // The cast gives %lld the type it expects on platforms where qsizetype is another one.
        for (qsizetype i = 0; i < english.size(); ++i)
            QTest::addRow("%s %lld", qPrintable(english[i].first), static_cast<long long>(i))
                << english[i].second << chinese[i].second;
    }

    void everyTextKeepsToItsLanguage()
    {
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // The two directions differ. English text may hold no Han at all, while Chinese text may
        // hold Latin words as long as they are paths or listed names. Han characters are not
        // demanded here, so a composed text of nothing but numbers and units can pass.
        QVERIFY2(!hasHan(english), qPrintable(english));
        const QStringList foreign = latinWords(chinese);
        // Prints the foreign words and then the whole text, so that the literal to change can be
        // found from the message.
        QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(u", "_s) + u" in "_s + chinese));
    }

    // The program runs on a computer by the bed: no text speaks of a phone, of tapping, of an
    // installation package, or of a front and a rear camera (there is the one camera the system gives).
    // The devices' own torch texts are shown in their form for a computer too.
    void everyTextFitsAComputer_data()
    {
        QTest::addColumn<QString>("text");
        // The languages are not paired here: each text is a row of its own, with "en" or "zh" at
        // the front of its title, and the one pattern below covers both.
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::zh}) {
            const auto texts = everyText(L10n(language));
            for (qsizetype i = 0; i < texts.size(); ++i) {
                QTest::addRow("%s %s %lld", language == AppLanguage::en ? "en" : "zh", qPrintable(texts[i].first),
                              static_cast<long long>(i))
                    << texts[i].second;
            }
        }
    }

    void everyTextFitsAComputer()
    {
        QFETCH(QString, text);
        // The lookbehind lets "microphone" pass while "phone" at the end of another word is found;
        // \b around "tap" spares words such as "tape". The Chinese alternatives have no \b,
        // because Chinese is written without spaces between words. The pattern is static, so it is
        // built once and not for every row.
        static const QRegularExpression phoneWords(
            uR"((?<!micro)phone\b|\btap\b|\b(front|rear) camera|手机|点此|安装包|前摄|后摄|机型|iOS|iPhone)"_s,
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch found = phoneWords.match(text);
        // The captured part shows which alternative matched, ahead of the text it was found in.
        QVERIFY2(!found.hasMatch(), qPrintable(found.captured() + u" in "_s + text));
    }

    void switchingTheLanguageSwitchesEveryLaterText()
    {
        // One object is switched in place, as opposed to the tests above, which build a catalogue
        // for each language. The Chinese text is fetched before the switch and compared again at
        // the end.
        L10n l10n(AppLanguage::zh);
        const QString chinese = l10n.start();
        QCOMPARE(chinese, u"开始守护"_s);
        l10n.setLanguage(AppLanguage::en);
        QCOMPARE(l10n.language(), AppLanguage::en);
        QCOMPARE(l10n.start(), u"Start guard"_s);
        // The arguments of pair() are not translated; the colon and space between them are the
        // part that belongs to the language.
        QCOMPARE(l10n.pair(u"Battery"_s, u"80%"_s), u"Battery: 80%"_s);
        QCOMPARE(chinese, u"开始守护"_s); // a text already rendered keeps its language
    }
};

// Registers a factory and not an object, so the test is constructed when main() reaches it, after
// the application object exists. The .moc file has to be included below because a class with
// Q_OBJECT is defined in this .cpp and its generated code needs that definition.
SOMVALE_TEST(TestL10nCatalogue)
#include "test_l10n_catalogue.moc"
