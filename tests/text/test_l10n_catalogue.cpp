#include "text/l10n.h"

#include <QTest>

#include "support/test_registry.h"

#include <algorithm>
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
    {"torchSwitch", &L10n::torchSwitch},
    {"torchLevelLabel", &L10n::torchLevelLabel},
    {"torchHint", &L10n::torchHint},
    {"keyStatusReady", &L10n::keyStatusReady},
    {"keyStatusEmpty", &L10n::keyStatusEmpty},
    {"micButton", &L10n::micButton},
    {"notifyButton", &L10n::notifyButton},
    {"openSettings", &L10n::openSettings},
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
    {"logsDiskHint", &L10n::logsDiskHint},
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
    {"cameraNotAsked", &L10n::cameraNotAsked},
    {"valueUnknown", &L10n::valueUnknown},
    {"torchOffNow", &L10n::torchOffNow},
    {"batteryUnknown", &L10n::batteryUnknown},
    {"micGranted", &L10n::micGranted},
    {"micDenied", &L10n::micDenied},
    {"notifyGranted", &L10n::notifyGranted},
    {"notifyDenied", &L10n::notifyDenied},
    {"notifyDeniedAlone", &L10n::notifyDeniedAlone},
    {"sirenNoOutput", &L10n::sirenNoOutput},
    {"cameraDenied", &L10n::cameraDenied},
    {"unjudged", &L10n::unjudged},
    {"noKeyReason", &L10n::noKeyReason},
    {"sampleUnjudgedReason", &L10n::sampleUnjudgedReason},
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
    {"logLeft", &L10n::logLeft},
    {"logLeftLight", &L10n::logLeftLight},
    {"logResumedAfterInactive", &L10n::logResumedAfterInactive},
    {"logCameraDenied", &L10n::logCameraDenied},
    {"logTorchOff", &L10n::logTorchOff},
    {"logAlarmStopped", &L10n::logAlarmStopped},
    {"logAlarmSilent", &L10n::logAlarmSilent},
    {"logSirenNoOutput", &L10n::logSirenNoOutput},
    {"logNobodyReached", &L10n::logNobodyReached},
    {"cameraResumed", &L10n::cameraResumed},
    {"appWillStop", &L10n::appWillStop},
    {"notifyAlarmTitle", &L10n::notifyAlarmTitle},
    {"notifyAlarmBody", &L10n::notifyAlarmBody},
    {"notifyLeftTitle", &L10n::notifyLeftTitle},
    {"notifyLeftBody", &L10n::notifyLeftBody},
    {"rowCloudProblem", &L10n::rowCloudProblem},
    {"reasonNoKey", &L10n::reasonNoKey},
    {"nothingDetectsTitle", &L10n::nothingDetectsTitle},
    {"nothingWakesTitle", &L10n::nothingWakesTitle},
    {"uploadNoteNoCloud", &L10n::uploadNoteNoCloud},
    {"micDeniedNoCloud", &L10n::micDeniedNoCloud},
};

bool hasHan(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

} // namespace

class TestL10nCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each fixed text exists in both languages, and each language's literal sits in its own slot: no
    // Chinese in the English text, Chinese in the Chinese text (only the product name is the same in both).
    void fixedTextsExistInBothLanguages_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        const L10n en(AppLanguage::en);
        const L10n zh(AppLanguage::zh);
        for (const auto& [name, member] : kFixedTexts)
            QTest::newRow(name) << (en.*member)() << (zh.*member)();
    }

    void fixedTextsExistInBothLanguages()
    {
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        QVERIFY(!english.isEmpty());
        QVERIFY(!chinese.isEmpty());
        QVERIFY2(!hasHan(english), qPrintable(english));
        const bool sameInBoth = english == u"Somvale"_s;
        QVERIFY2(sameInBoth ? chinese == english : hasHan(chinese), qPrintable(chinese));
    }

    void switchingTheLanguageSwitchesEveryLaterText()
    {
        L10n l10n(AppLanguage::zh);
        const QString chinese = l10n.start();
        QCOMPARE(chinese, u"开始守护"_s);
        l10n.setLanguage(AppLanguage::en);
        QCOMPARE(l10n.language(), AppLanguage::en);
        QCOMPARE(l10n.start(), u"Start guard"_s);
        QCOMPARE(l10n.pair(u"Battery"_s, u"80%"_s), u"Battery: 80%"_s);
        QCOMPARE(chinese, u"开始守护"_s); // a text already rendered keeps its language
    }
};

SOMVALE_TEST(TestL10nCatalogue)
#include "test_l10n_catalogue.moc"
