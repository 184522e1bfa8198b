#include "test_guard_model_rig.h"

#include "cloud/app_secrets.h"
#include "cloud/relay_error.h"
#include "devices/capture_error.h"
#include "controller/event_record_writer.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

// Every message the process prints meanwhile: the controller's own lines go through the system log,
// so a line printed beside it shows here.
class PrintedLines {
public:
    PrintedLines() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines.append(text); });
    }
    ~PrintedLines() { qInstallMessageHandler(m_previous); }
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;
    [[nodiscard]] int count(const QString& text) const {
        return static_cast<int>(std::count_if(s_lines.cbegin(), s_lines.cend(),
                                              [&text](const QString& line) { return line.contains(text); }));
    }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

const QString relayKey = QStringLiteral("TIRRA_RELAY_BASE");
const QString keyKey = QStringLiteral("MINIMAX_API_KEY");
const QString endpointKey = QStringLiteral("MINIMAX_ENDPOINT");

} // namespace

// What a start finds it can detect a mask-off with (judged stills, a listening microphone) and wake the
// sleeper with (a siren that plays, notifications), and how loudly it says that something is missing.
class TestGuardNightReach : public QObject {
    Q_OBJECT

    std::unique_ptr<GuardRig> rig;

    [[nodiscard]] int postsOf(const QString& identifier) const {
        return static_cast<int>(rig->posted().count(identifier));
    }
    // Past the settle minute, snoring confirmed long enough rings the alarm.
    void ringBySnoring() {
        rig->advance(61s);
        rig->audio.current = confirmedSnore(8000);
        rig->advance(1s);
        rig->drainLong();
    }
    // Without a built-in relay, "off" and an unusable address both leave no relay.
    void noRelay() { rig->info.set(relayKey, QStringLiteral("off")); }

private Q_SLOTS:
    void init() {
        rig = std::make_unique<GuardRig>();
        rig->make();
    }
    void cleanup() {
        rig.reset();
        FakeScheduler::drainEvents();
    }

    void whatCanDetectAtTheStart_data() {
        QTest::addColumn<QString>("relay");    // TIRRA_RELAY_BASE
        QTest::addColumn<QString>("key");      // MINIMAX_API_KEY, empty for none
        QTest::addColumn<QString>("endpoint"); // MINIMAX_ENDPOINT, empty for none
        QTest::addColumn<bool>("secretsIgnored");
        QTest::addColumn<int>("microphone"); // the listener's state once snore listening started
        QTest::addColumn<QString>("reason"); // "" when the start finds something that can detect
        const int listens = int(SnoreListenState::listening);
        const int unavailable = int(SnoreListenState::unavailable);
        const QString https = QStringLiteral("https://relay.test.invalid");
        QTest::newRow("relay, no microphone")
            << https << QString() << QString() << false << unavailable << "";
        QTest::newRow("key, no microphone") << "off"
                                            << "sk-12345678" << QString() << false << unavailable << "";
        QTest::newRow("no cloud, microphone listens")
            << "off" << QString() << QString() << false << listens << "";
        QTest::newRow("no cloud, no microphone")
            << "off" << QString() << QString() << false << unavailable << "no key";
        QTest::newRow("secrets ignored, no microphone")
            << "off" << QString() << QString() << true << unavailable << "secrets, no key";
        QTest::newRow("relay over plain http, no microphone")
            << "http://relay.example.test" << QString() << QString() << false << unavailable
            << "relay, no key";
        QTest::newRow("key behind plain http, no microphone")
            << "off"
            << "sk-12345678"
            << "http://10.0.0.5/v1/chat" << false << unavailable << "endpoint";
        QTest::newRow("key over loopback http, no microphone")
            << "off"
            << "sk-12345678"
            << "http://127.0.0.1:8080/v1" << false << unavailable << "";
    }
    void whatCanDetectAtTheStart() {
        QFETCH(QString, relay);
        QFETCH(QString, key);
        QFETCH(QString, endpoint);
        QFETCH(bool, secretsIgnored);
        QFETCH(int, microphone);
        QFETCH(QString, reason);
        if (AppSecrets::builtInRelayBase() && relay != u"off")
            QSKIP("a build with its own relay falls back to it");
        GuardModel& model = rig->m();
        model.setLanguage(AppLanguage::en);
        rig->info.set(relayKey, relay);
        if (!key.isEmpty())
            rig->info.set(keyKey, key);
        if (!endpoint.isEmpty())
            rig->info.set(endpointKey, endpoint);
        const IgnoredFile ignored{QStringLiteral("/home/sleeper/.config/Somvale/secrets.json"),
                                  IgnoredFileReason::othersCanRead};
        if (secretsIgnored)
            rig->info.setIgnoredFile(ignored);
        rig->audio.startedState = SnoreListenState(microphone);
        if (microphone != int(SnoreListenState::listening))
            rig->permissions.set(CaptureMedia::microphone, PermissionStatus::denied);
        const PrintedLines printed;
        rig->startNight();
        rig->drainLong();
        // The night runs whatever is missing.
        QCOMPARE(model.phase(), GuardPhase::guarding);
        const L10n text = model.l10n();
        if (reason.isEmpty()) {
            QCOMPARE(model.nightWarning(), std::nullopt);
            QVERIFY(rig->systemLog.criticals.isEmpty());
            QCOMPARE(postsOf(u"nothing-detects"_qs), 0);
            return;
        }
        QStringList reasons;
        if (reason.contains(u"secrets"))
            reasons.append(text.reasonSecretsIgnored(ignored));
        if (reason.contains(u"relay"))
            reasons.append(text.reasonRelayUnusable(relay, true));
        if (reason.contains(u"endpoint"))
            reasons.append(text.reasonEndpointRefused(endpoint));
        if (reason.contains(u"no key"))
            reasons.append(text.reasonNoKey());
        const QString warning = text.nothingDetects(reasons.join(u"; "_qs));
        // A notice that stays, one critical line, one record and a critical notification.
        QCOMPARE(model.nightWarning(), std::optional<QString>(warning));
        QCOMPARE(rig->systemLog.criticals, QStringList{warning});
        QCOMPARE(rig->systemLog.lines.count(warning), 1);
        QCOMPARE(printed.count(warning), 0);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(EventRecord::noteText(warning).value_or(QString())), 1);
        QCOMPARE(postsOf(u"nothing-detects"_qs), 1);
        QCOMPARE(rig->notifier.posts.back().urgency, NotificationUrgency::critical);
        // The microphone's note and its record make no promise for the camera.
        if (microphone != int(SnoreListenState::listening)) {
            QCOMPARE(model.micNote(), std::optional<QString>(text.micDeniedNoCloud()));
            QCOMPARE(rig->logLines().count(text.logMic(false)), 0);
            QCOMPARE(rig->logLines().count(text.micDeniedNoCloud()), 1);
        }
        // Rounds later say nothing of it again, and the notice stays while the night runs.
        rig->advance(30s);
        rig->drainLong();
        QVERIFY(rig->rounds() > 0);
        QCOMPARE(rig->systemLog.criticals.size(), 1);
        QCOMPARE(model.nightWarning(), std::optional<QString>(warning));
        // The notice follows the language.
        model.setLanguage(AppLanguage::zh);
        QVERIFY(model.nightWarning()->startsWith(model.l10n().nothingDetects(QString()).left(8)));
        // Ending the night takes the notice away; the next start looks again.
        rig->stopNight();
        QCOMPARE(model.nightWarning(), std::nullopt);
    }

    // Nothing can wake: the same care as nothing can detect, and the line is printed once.
    void nothingCanWakeIsSaidOnce() {
        GuardModel& model = rig->m();
        rig->audio.output = SoundOutputState::none;
        rig->notifier.status = NotificationAuthorization::denied;
        const PrintedLines printed;
        rig->startNight();
        rig->drainLong();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        const QString warning = model.l10n().logNobodyReached();
        QCOMPARE(model.nightWarning(), std::optional<QString>(warning));
        QCOMPARE(rig->systemLog.criticals, QStringList{warning});
        QCOMPARE(rig->systemLog.lines.count(warning), 1);
        QCOMPARE(printed.count(warning), 0);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(warning), 1);
        QCOMPARE(postsOf(u"nothing-wakes"_qs), 1);
    }

    // Both missing: one notice holds both warnings.
    void nothingAtAll() {
        GuardModel& model = rig->m();
        noRelay();
        rig->audio.startedState = SnoreListenState::denied;
        rig->audio.output = SoundOutputState::notAnswering;
        rig->notifier.status = NotificationAuthorization::denied;
        rig->startNight();
        rig->drainLong();
        const L10n text = model.l10n();
        QCOMPARE(model.nightWarning(), std::optional<QString>(text.nothingDetects(text.reasonNoKey()) +
                                                              u'\n' + text.logNobodyReached()));
        QCOMPARE(rig->systemLog.criticals.size(), 2);
    }

    // The settings panel follows the configuration: a key added while the program runs shows, and a
    // recheck without a change announces nothing.
    void cloudStateFollowsTheConfiguration() {
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        QSignalSpy changed(&model, &GuardSurface::cloudConfigChanged);
        noRelay();
        model.recheckCloudConfiguration();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.cloudStatusLine(), text.keyStatusEmpty());
        QCOMPARE(model.cloudProblem(), std::optional<QString>(text.reasonNoKey()));
        QVERIFY(!model.cloudConfigured());
        rig->info.set(keyKey, u"sk-12345678"_qs);
        model.recheckCloudConfiguration();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.cloudStatusLine(), text.keyStatusReady(u"https://api.minimaxi.com/v1/chat/completions"_qs));
        QCOMPARE(model.cloudProblem(), std::nullopt);
        QVERIFY(model.cloudConfigured() && model.hasMinimaxKey());
        model.recheckCloudConfiguration();
        QCOMPARE(changed.size(), 2);
        // The line names the address the stills go to, without the user information in it.
        rig->info.set(u"MINIMAX_ENDPOINT"_qs, u"https://me:secret@llm.example.test/v1/chat"_qs);
        model.recheckCloudConfiguration();
        QCOMPARE(changed.size(), 3);
        QCOMPARE(model.cloudStatusLine(), text.keyStatusReady(u"https://llm.example.test/v1/chat"_qs));
        rig->info.set(u"MINIMAX_ENDPOINT"_qs, QString());
        model.recheckCloudConfiguration();
        QCOMPARE(changed.size(), 4);
        // A secrets file that is ignored shows, with its reason, even while the key comes from elsewhere.
        const IgnoredFile ignored{u"/tmp/secrets.json"_qs, IgnoredFileReason::notJsonObject};
        rig->info.setIgnoredFile(ignored);
        model.recheckCloudConfiguration();
        QCOMPARE(changed.size(), 5);
        QCOMPARE(model.cloudProblem(), std::optional<QString>(text.reasonSecretsIgnored(ignored)));
    }

    // A key given while the program runs (secrets.json written or fixed) is said once when it is first
    // used, in the session log, on the output and in the event file, however often the configuration
    // is looked at again; a key there from the start, one taken away or one that cannot be used is not.
    void keyGivenWhileRunningIsSaidOnce_data() {
        QTest::addColumn<QString>("keyAtStart"); // empty for none
        QTest::addColumn<QString>("endpoint");   // MINIMAX_ENDPOINT given with the key; empty for none
        QTest::addColumn<QString>("keyGiven");   // empty: the key is taken away
        QTest::addColumn<int>("said");
        const QString none;
        QTest::newRow("a first key") << none << none << u"sk-12345678"_qs << 1;
        QTest::newRow("another key") << u"sk-old-123"_qs << none << u"sk-new-123"_qs << 1;
        QTest::newRow("the same key") << u"sk-same-123"_qs << none << u"sk-same-123"_qs << 0;
        QTest::newRow("taken away") << u"sk-old-123"_qs << none << none << 0;
        QTest::newRow("with an address that is refused")
            << none << u"http://model.test/v1"_qs << u"sk-12345678"_qs << 0;
    }
    void keyGivenWhileRunningIsSaidOnce() {
        QFETCH(QString, keyAtStart);
        QFETCH(QString, endpoint);
        QFETCH(QString, keyGiven);
        QFETCH(int, said);
        rig = std::make_unique<GuardRig>();
        if (!keyAtStart.isEmpty())
            rig->info.set(keyKey, keyAtStart);
        GuardModel& model = rig->make();
        model.recheckCloudConfiguration();
        if (!endpoint.isEmpty())
            rig->info.set(endpointKey, endpoint);
        if (keyGiven.isEmpty())
            rig->info.remove(keyKey);
        else
            rig->info.set(keyKey, keyGiven);
        // The watch and every round look again.
        for (int look = 0; look < 3; ++look)
            model.recheckCloudConfiguration();
        const QString line = model.l10n().logKeyInUse();
        QCOMPARE(rig->logLines().count(line), said);
        QCOMPARE(rig->systemLog.lines.count(line), said);
        QCOMPARE(rig->notes(u"app"_qs).count(line), said);
    }

    // A key that arrives during a night is seen by the next round: the panel follows, the stills are
    // judged, and the notice stops saying that nothing can notice a mask-off.
    void aKeyFixedDuringTheNightIsUsed() {
        GuardModel& model = rig->m();
        noRelay();
        rig->audio.startedState = SnoreListenState::unavailable;
        rig->startNight();
        rig->drainLong();
        QVERIFY(model.nightWarning().has_value());
        QSignalSpy changed(&model, &GuardSurface::cloudConfigChanged);
        rig->info.set(keyKey, u"sk-12345678"_qs);
        rig->advance(20s);
        rig->drainLong();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(model.cloudStatusLine(), model.l10n().keyStatusReady(u"https://api.minimaxi.com/v1/chat/completions"_qs));
        QVERIFY(!rig->direct.calls.isEmpty());
        QCOMPARE(model.nightWarning(), std::nullopt);
        // Its notification goes with it, and that is recorded once.
        QCOMPARE(rig->notifier.withdrawn, QStringList{u"nothing-detects"_qs});
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(model.l10n().logDetectsAgain()), 1);
    }

    // A microphone that starts listening late in a night without a cloud: something can notice a
    // mask-off again, so the warning, its notification and its notice go, and that is said once.
    void aMicrophoneThatListensLateEndsNothingCanNotice() {
        GuardModel& model = rig->m();
        noRelay();
        rig->permissions.set(CaptureMedia::microphone, PermissionStatus::notDetermined);
        rig->permissions.undecided.insert(CaptureMedia::microphone);
        rig->startNight();
        rig->drainLong();
        const L10n text = model.l10n();
        QCOMPARE(model.nightWarning(), std::optional<QString>(text.nothingDetects(text.reasonNoKey())));
        QCOMPARE(postsOf(u"nothing-detects"_qs), 1);
        rig->permissions.set(CaptureMedia::microphone, PermissionStatus::authorized);
        rig->advance(20s);
        rig->drainLong();
        QCOMPARE(rig->audio.current.state, SnoreListenState::listening);
        QCOMPARE(model.nightWarning(), std::nullopt);
        QCOMPARE(rig->notifier.withdrawn, QStringList{u"nothing-detects"_qs});
        rig->advance(20s);
        rig->drainLong();
        QCOMPARE(rig->logLines().count(text.logDetectsAgain()), 1);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logDetectsAgain()), 1);
        QCOMPARE(rig->systemLog.criticals.size(), 1);
        // A microphone lost again later in the night is said again, as loudly.
        rig->audio.current.state = SnoreListenState::unavailable;
        rig->advance(2s);
        rig->drainLong();
        QCOMPARE(model.nightWarning(), std::optional<QString>(text.nothingDetects(text.reasonNoKey())));
        QCOMPARE(postsOf(u"nothing-detects"_qs), 2);
        QCOMPARE(rig->systemLog.criticals.size(), 2);
    }

    // A model that answers HTTP 500 for a while in the middle of a night: the guard trips, the
    // failure alert is critical (it stays), the home screen says why in words, and both go once
    // stills are judged again.
    void aNightThatGoesBlindSaysSoUntilStillsAreJudged() {
        GuardModel& model = rig->m();
        model.setLanguage(AppLanguage::en);
        rig->startNight();
        rig->advance(20s); // rounds at 0, 8 and 16 s are judged
        rig->drainLong();
        QCOMPARE(model.nightWarning(), std::nullopt);
        RelayHTTPError failure;
        failure.status = 500;
        failure.snippet = u"{\"error\":{\"message\":\"upstream exploded\"}}"_qs;
        for (int i = 0; i < 2; ++i)
            rig->relay.answers.pushFailure(RelayError::http(failure));
        rig->advance(24s); // 24 and 32 s fail and open the circuit; 40 s is skipped: the guard trips
        rig->drainLong();
        const L10n text = model.l10n();
        QVERIFY(model.guardHealth().tripped);
        const QString warning = text.stillsUnjudged(text.unjudgedReason(std::make_exception_ptr(RelayError::http(failure))));
        QCOMPARE(model.nightWarning(), std::optional<QString>(warning));
        QVERIFY(warning.contains(u"HTTP 500"));
        QVERIFY(!warning.contains(u"upstream"));
        QCOMPARE(postsOf(u"guard-failed"_qs), 1);
        const auto alert = std::find_if(rig->notifier.posts.cbegin(), rig->notifier.posts.cend(),
                                        [](const LocalNotification& n) { return n.identifier == u"guard-failed"; });
        QCOMPARE(alert->urgency, NotificationUrgency::critical);
        QCOMPARE(rig->systemLog.criticals, QStringList{warning});
        // While the circuit stays open nothing more is said.
        rig->advance(30s);
        rig->drainLong();
        QCOMPARE(model.nightWarning(), std::optional<QString>(warning));
        QVERIFY(rig->notifier.withdrawn.isEmpty());
        // The circuit's probe is judged: the notice and the alert go, and that is said once.
        rig->advance(60s);
        rig->drainLong();
        QVERIFY(!model.guardHealth().tripped);
        QCOMPARE(model.nightWarning(), std::nullopt);
        QCOMPARE(rig->notifier.withdrawn, QStringList{u"guard-failed"_qs});
        QCOMPARE(rig->logLines().count(text.logStillsJudgedAgain()), 1);
        QCOMPARE(postsOf(u"guard-failed"_qs), 1);
    }

    // A stall (a cloud round that hangs) says so in words too, until a still taken since is judged.
    void aStalledNightSaysSoUntilAStillIsJudged() {
        GuardModel& model = rig->m();
        rig->startNight();
        rig->drainLong();
        QCOMPARE(model.judgmentAgeSeconds(), std::int64_t(0));
        rig->relay.queue.setHolding(true);
        rig->advance(37s); // the round at 8 s hangs; more than 24 s without a judgment is a stall
        QVERIFY(model.watchdogStale());
        const L10n text = model.l10n();
        const QString warning = text.stillsUnjudged(text.unjudgedReasonStall());
        QCOMPARE(model.nightWarning(), std::optional<QString>(warning));
        QCOMPARE(rig->systemLog.criticals, QStringList{warning});
        QCOMPARE(postsOf(u"guard-failed"_qs), 1);
        rig->relay.queue.setHolding(false);
        rig->drainLong();
        QVERIFY(!model.watchdogStale());
        QCOMPARE(model.nightWarning(), std::nullopt);
        QCOMPARE(rig->notifier.withdrawn, QStringList{u"guard-failed"_qs});
        QCOMPARE(rig->logLines().count(text.logStillsJudgedAgain()), 1);
    }

    // A siren nobody can hear: an output muted (or at zero volume) before the start or during the
    // night. The start says "muted"; at the alarm the records and the alarm's notification say the
    // siren cannot be heard, and without notifications nothing can wake the sleeper, which is said.
    void aSirenNobodyCanHear_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("zeroVolume");
        QTest::addColumn<bool>("notifications");
        QTest::newRow("muted before the start") << "before" << false << true;
        QTest::newRow("muted before, no notifications") << "before" << false << false;
        QTest::newRow("muted in the night") << "night" << false << true;
        QTest::newRow("muted in the night, no notifications") << "night" << false << false;
        QTest::newRow("volume 0 in the night, no notifications") << "night" << true << false;
    }
    void aSirenNobodyCanHear() {
        QFETCH(QString, when);
        QFETCH(bool, zeroVolume);
        QFETCH(bool, notifications);
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        const auto quieten = [&] {
            if (zeroVolume)
                rig->audio.volume = 0.0f;
            else
                rig->audio.output = SoundOutputState::muted;
        };
        if (!notifications)
            rig->notifier.status = NotificationAuthorization::denied;
        if (when == u"before")
            quieten();
        rig->startNight();
        rig->drainLong();
        if (when == u"before") {
            QCOMPARE(model.permissionNote(), std::optional<QString>(text.sirenMuted()));
            QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logSirenMuted()), 1);
            QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logSirenNoOutput()), 0);
        } else {
            QCOMPARE(model.nightWarning(), std::nullopt);
            quieten();
        }
        ringBySnoring();
        QVERIFY(model.alarming());
        const QList<QJsonObject> unheard = [&] {
            QList<QJsonObject> found;
            for (const QJsonObject& e : rig->events(u"lifecycle"_qs))
                if (e.value(u"note"_qs).toString() == text.logAlarmUnheard())
                    found.append(e);
            return found;
        }();
        QCOMPARE(unheard.size(), 1);
        QCOMPARE(unheard.first().value(u"reason"_qs).toString(), u"muted"_qs);
        const auto alarm = std::find_if(rig->notifier.posts.cbegin(), rig->notifier.posts.cend(),
                                        [](const LocalNotification& n) { return n.identifier == u"mask-off"; });
        QVERIFY(alarm != rig->notifier.posts.cend());
        QCOMPARE(alarm->body, text.notifyAlarmBodyUnheard());
        // A notification's sound is muted with the siren: allowed notifications wake nobody either.
        QCOMPARE(postsOf(u"nothing-wakes"_qs), 1);
        QCOMPARE(model.nightWarning(),
                 std::optional<QString>(notifications ? text.logNobodyHearsMuted() : text.logNobodyHears()));
        // Turned up again: the warning goes once the siren is quiet.
        rig->audio.output = SoundOutputState::ready;
        rig->audio.volume = 1.0f;
        rig->audio.current.state = SnoreListenState::listening;
        model.acknowledgeAlarm();
        rig->advance(2s);
        rig->drainLong();
        QCOMPARE(model.nightWarning(), std::nullopt);
        QCOMPARE(rig->notifier.withdrawn.count(u"nothing-wakes"_qs), 1);
        QCOMPARE(model.permissionNote(), std::nullopt);
    }

    // The output changes during the night, and back: each change is recorded within seconds, the
    // siren's note, the low-volume warning and "nothing can wake you" stand while it lasts (the
    // warning also as a critical notification), and all of it goes when the output is back.
    void theOutputIsFollowedAllNight_data() {
        QTest::addColumn<bool>("atStart"); // the output is so at the start already
        QTest::addColumn<int>("output");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<QString>("line");    // the record of the change; "" for none
        QTest::addColumn<QString>("note");    // the siren's note while it lasts: "muted", "none" or ""
        QTest::addColumn<QString>("warning"); // "nothing can wake you" while it lasts; "" for none
        QTest::addColumn<int>("lowVolume");   // the low-volume warning's percent; -1 for none
        const L10n t(AppLanguage::zh);
        const int ready = int(SoundOutputState::ready);
        const int muted = int(SoundOutputState::muted);
        const int none = int(SoundOutputState::none);
        QTest::newRow("muted in the night")
            << false << muted << 1.0 << true << t.logSirenMuted() << "muted" << t.logNobodyHearsMuted() << -1;
        QTest::newRow("muted in the night, no notifications")
            << false << muted << 1.0 << false << t.logSirenMuted() << "muted" << t.logNobodyHears() << -1;
        QTest::newRow("volume 0 in the night")
            << false << ready << 0.0 << true << t.logSirenMuted() << "muted" << t.logNobodyHearsMuted() << 0;
        QTest::newRow("output gone in the night")
            << false << none << 1.0 << true << t.logSirenNoOutput() << "none" << "" << -1;
        QTest::newRow("output gone in the night, no notifications")
            << false << none << 1.0 << false << t.logSirenNoOutput() << "none" << t.logNobodyReached() << -1;
        QTest::newRow("low volume in the night") << false << ready << 0.2 << true << "" << "" << "" << 20;
        QTest::newRow("no output at the start, back later")
            << true << none << 1.0 << true << t.logSirenNoOutput() << "none" << "" << -1;
        QTest::newRow("muted at the start, unmuted later")
            << true << muted << 1.0 << true << t.logSirenMuted() << "muted" << t.logNobodyHearsMuted() << -1;
    }
    void theOutputIsFollowedAllNight() {
        QFETCH(bool, atStart);
        QFETCH(int, output);
        QFETCH(double, volume);
        QFETCH(bool, notifications);
        QFETCH(QString, line);
        QFETCH(QString, note);
        QFETCH(QString, warning);
        QFETCH(int, lowVolume);
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        const auto change = [&] {
            rig->audio.output = SoundOutputState(output);
            rig->audio.volume = float(volume);
        };
        const auto lines = [&](const QString& wanted) {
            return wanted.isEmpty() ? 0 : int(rig->notes(u"lifecycle"_qs).count(wanted));
        };
        const std::optional<QString> noteText =
            note == u"muted" ? std::optional(text.sirenMuted())
                             : (note == u"none" ? std::optional(text.sirenNoOutput()) : std::nullopt);
        const std::optional<QString> warningText = warning.isEmpty() ? std::nullopt : std::optional(warning);
        const std::optional<QString> lowText =
            lowVolume < 0 ? std::nullopt : std::optional(text.volumeLow(lowVolume));
        if (!notifications)
            rig->notifier.status = NotificationAuthorization::denied;
        if (atStart)
            change();
        rig->startNight();
        rig->drainLong();
        QCOMPARE(model.phase(), GuardPhase::guarding);
        if (!atStart) {
            QCOMPARE(model.nightWarning(), std::nullopt);
            QCOMPARE(model.permissionNote(), std::nullopt);
            QCOMPARE(model.volumeWarning(), std::nullopt);
            rig->advance(20s);
            rig->drainLong();
            change();
            rig->advance(3s);
            rig->drainLong();
        }
        // Said once, within seconds, and it stands while it lasts.
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(lines(line), line.isEmpty() ? 0 : 1);
            QCOMPARE(model.permissionNote(), noteText);
            QCOMPARE(model.volumeWarning(), lowText);
            QCOMPARE(model.nightWarning(), warningText);
            QCOMPARE(postsOf(u"nothing-wakes"_qs), warningText ? 1 : 0);
            QCOMPARE(rig->systemLog.criticals, warningText ? QStringList{warning} : QStringList());
            rig->advance(30s);
            rig->drainLong();
        }
        if (warningText)
            QCOMPARE(rig->notifier.posts.back().urgency, NotificationUrgency::critical);
        // Back as it should be: recorded, and every trace of it goes.
        rig->audio.output = SoundOutputState::ready;
        rig->audio.volume = 1.0f;
        rig->advance(3s);
        rig->drainLong();
        QCOMPARE(lines(text.logSirenHeardAgain()), line.isEmpty() ? 0 : 1);
        QCOMPARE(model.permissionNote(), std::nullopt);
        QCOMPARE(model.volumeWarning(), std::nullopt);
        QCOMPARE(model.nightWarning(), std::nullopt);
        QCOMPARE(rig->notifier.withdrawn.count(u"nothing-wakes"_qs), warningText ? 1 : 0);
        QCOMPARE(lines(text.logWakesAgain()), warningText ? 1 : 0);
        QCOMPARE(postsOf(u"nothing-wakes"_qs), warningText ? 1 : 0);
    }

    // A sounding siren holds the microphone, so the listener reports nothing while it rings: that is no
    // loss. A mute meanwhile is still followed; the microphone is looked at again once the siren is quiet.
    void aSirenThatHoldsTheMicrophoneIsNoLoss() {
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        noRelay();
        rig->startNight();
        ringBySnoring();
        QVERIFY(model.alarming());
        rig->audio.current.state = SnoreListenState::unavailable;
        rig->audio.output = SoundOutputState::muted;
        rig->advance(5s);
        rig->drainLong();
        QCOMPARE(model.nightWarning(), std::optional<QString>(text.logNobodyHearsMuted()));
        QCOMPARE(postsOf(u"nothing-detects"_qs), 0);
        // Quiet again, and the microphone does not come back: now it is said.
        model.acknowledgeAlarm();
        rig->advance(2s);
        rig->drainLong();
        QCOMPARE(postsOf(u"nothing-detects"_qs), 1);
    }

    // No notification server at the alarm, one that comes during the siren: the alarm's notification
    // reaches it; the failed post is recorded once, however often it is tried; after the alarm a new
    // server is posted nothing.
    void theAlarmReachesALateNotificationServer() {
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        rig->notifier.status = NotificationAuthorization::denied;
        rig->notifier.postFails = true;
        rig->startNight();
        ringBySnoring();
        QVERIFY(model.alarming());
        QCOMPARE(postsOf(u"mask-off"_qs), 1);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logAlarmNotPosted()), 1);
        // A server that comes and cannot take it either: tried again, not recorded again.
        rig->notifier.serverAppears();
        rig->drainLong();
        QCOMPARE(postsOf(u"mask-off"_qs), 2);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logAlarmNotPosted()), 1);
        rig->advance(5s);
        rig->drainLong();
        QCOMPARE(postsOf(u"mask-off"_qs), 2);
        // A server that takes it.
        rig->notifier.postFails = false;
        rig->notifier.status = NotificationAuthorization::authorized;
        rig->notifier.serverAppears();
        rig->drainLong();
        QCOMPARE(postsOf(u"mask-off"_qs), 3);
        QCOMPARE(rig->notifier.delivered, QStringList{u"mask-off"_qs});
        QCOMPARE(rig->notifier.posts.back().title, text.notifyAlarmTitle());
        QCOMPARE(rig->notifier.posts.back().body, text.notifyAlarmBody());
        QCOMPARE(rig->notifier.posts.back().urgency, NotificationUrgency::critical);
        QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logAlarmNotPosted()), 1);
        // The alarm is over: a server that comes now is posted no alarm.
        model.acknowledgeAlarm();
        rig->drainLong();
        rig->notifier.serverAppears();
        rig->drainLong();
        QCOMPARE(postsOf(u"mask-off"_qs), 3);
    }

    // A notification server that comes during a night, with no sound output: notifications reach the
    // sleeper from then on, so "nothing can wake you" goes; a muted output keeps it, notifications or not.
    void aLateServerBringsNotifications_data() {
        QTest::addColumn<int>("output");
        QTest::newRow("no output") << int(SoundOutputState::none);
        QTest::newRow("muted") << int(SoundOutputState::muted);
    }
    void aLateServerBringsNotifications() {
        QFETCH(int, output);
        GuardModel& model = rig->m();
        const L10n text = model.l10n();
        const bool muted = output == int(SoundOutputState::muted);
        rig->audio.output = SoundOutputState(output);
        rig->notifier.status = NotificationAuthorization::denied;
        rig->notifier.postFails = true;
        rig->startNight();
        rig->drainLong();
        QCOMPARE(model.nightWarning(), std::optional<QString>(muted ? text.logNobodyHears() : text.logNobodyReached()));
        QCOMPARE(model.notificationNote(), std::optional<QString>(text.notifyDeniedAlone()));
        rig->notifier.status = NotificationAuthorization::authorized;
        rig->notifier.postFails = false;
        rig->notifier.serverAppears();
        rig->drainLong();
        QCOMPARE(model.notificationNote(), std::optional<QString>(text.notifyGranted()));
        if (muted) {
            QCOMPARE(model.nightWarning(), std::optional<QString>(text.logNobodyHearsMuted()));
            // The warning that had reached nobody reaches the new server, in its present words.
            QCOMPARE(rig->notifier.delivered.last(), u"nothing-wakes"_qs);
            QCOMPARE(rig->notifier.posts.back().body, text.logNobodyHearsMuted());
        } else {
            QCOMPARE(model.nightWarning(), std::nullopt);
            QCOMPARE(rig->notifier.withdrawn, QStringList{u"nothing-wakes"_qs});
            QCOMPARE(rig->notes(u"lifecycle"_qs).count(text.logWakesAgain()), 1);
        }
    }

    // The guard's failure alert follows a language switch, posted again in place, as the night's
    // warnings are; one that was taken away is not posted again.
    void theGuardsAlertIsWordedAgain_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("a stalled night") << "stall";
        QTest::newRow("a camera that does not start") << "camera";
    }
    void theGuardsAlertIsWordedAgain() {
        QFETCH(QString, cause);
        GuardModel& model = rig->m();
        model.setLanguage(AppLanguage::en);
        if (cause == u"camera") {
            rig->camera.startResults.pushFailure(CaptureError::noCamera());
            rig->startNight();
        } else {
            rig->startNight();
            rig->drainLong();
            rig->relay.queue.setHolding(true);
            rig->advance(37s);
        }
        rig->drainLong();
        QCOMPARE(postsOf(u"guard-failed"_qs), 1);
        const auto records = rig->logLines().size();
        model.setLanguage(AppLanguage::zh);
        rig->drainLong();
        const L10n zh(AppLanguage::zh);
        QCOMPARE(postsOf(u"guard-failed"_qs), 2);
        const LocalNotification& again = rig->notifier.posts.back();
        QCOMPARE(again.identifier, u"guard-failed"_qs);
        QCOMPARE(again.urgency, NotificationUrgency::critical);
        if (cause == u"camera") {
            QCOMPARE(again.title, zh.guardInterrupted());
            QCOMPARE(again.body, zh.failureMessage(std::make_exception_ptr(CaptureError::noCamera())));
        } else {
            QCOMPARE(again.title, zh.guardFailedTitle());
            QCOMPARE(again.body, zh.guardStalled());
        }
        QCOMPARE(rig->logLines().size(), records);
        if (cause == u"stall") {
            // Stills judged again take the alert away; a switch then posts nothing.
            rig->relay.queue.setHolding(false);
            rig->drainLong();
            QCOMPARE(rig->notifier.withdrawn, QStringList{u"guard-failed"_qs});
            model.setLanguage(AppLanguage::en);
            rig->drainLong();
            QCOMPARE(postsOf(u"guard-failed"_qs), 2);
        }
    }

    // The program's end takes the night's notifications away, an alarm's during its siren included,
    // and posts nothing after.
    void theProgramsEndTakesTheNightsNotificationsAway() {
        GuardModel& model = rig->m();
        rig->startNight();
        ringBySnoring();
        QVERIFY(model.alarming());
        QCOMPARE(postsOf(u"mask-off"_qs), 1);
        rig->notifier.withdrawGate.hold();
        auto quitting = startTask(model.withdrawNotificationsAtQuit());
        rig->drainLong();
        QCOMPARE(rig->notifier.withdrawn, QStringList{u"mask-off"_qs});
        QVERIFY(!quitting->done);
        rig->notifier.withdrawGate.release();
        rig->drainLong();
        QVERIFY(quitting->done);
        model.acknowledgeAlarm();
        rig->advance(3s);
        rig->drainLong();
        QVERIFY(model.alarming());
        QCOMPARE(postsOf(u"mask-off"_qs), 1);
    }

    // An address shown or recorded never carries the password given with it.
    void addressesAreShownWithoutTheirPassword_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("relay") << relayKey << "http://sleeper:hunter2@relay.example.test"
                               << "http://relay.example.test";
        QTest::newRow("language model") << endpointKey << "http://sleeper:hunter2@10.0.0.5/v1/chat"
                                        << "http://10.0.0.5/v1/chat";
    }
    void addressesAreShownWithoutTheirPassword() {
        QFETCH(QString, key);
        QFETCH(QString, given);
        QFETCH(QString, shown);
        if (AppSecrets::builtInRelayBase())
            QSKIP("a build with its own relay falls back to it");
        GuardModel& model = rig->m();
        model.setLanguage(AppLanguage::en);
        if (key == endpointKey) {
            noRelay();
            rig->info.set(keyKey, u"sk-12345678"_qs);
        }
        rig->info.set(key, given);
        rig->audio.startedState = SnoreListenState::unavailable;
        rig->permissions.set(CaptureMedia::microphone, PermissionStatus::denied);
        const PrintedLines printed;
        rig->startNight();
        rig->drainLong();
        const std::optional<QString> warning = model.nightWarning();
        QVERIFY(warning && warning->contains(shown));
        QVERIFY(model.cloudProblem()->contains(shown));
        QStringList said = rig->systemLog.lines + rig->systemLog.criticals + rig->logLines();
        said.append(*warning);
        said.append(*model.cloudProblem());
        for (const LocalNotification& n : rig->notifier.posts)
            said.append(n.title + n.body);
        QFile events(QDir(rig->folder.path()).filePath(u"MaskFrames/night-events.jsonl"_qs));
        QVERIFY(events.open(QIODevice::ReadOnly));
        said.append(QString::fromUtf8(events.readAll()));
        for (const QString& line : said)
            QVERIFY2(!line.contains(u"hunter2") && !line.contains(u"sleeper:"), qPrintable(line));
        QCOMPARE(printed.count(u"hunter2"_qs), 0);
    }

    // Under a service manager every output line lands in the journal: a round prints one line; its
    // token usage and telemetry are details, printed only when asked for.
    void aRoundPrintsOneLine() {
        rig->startNight();
        rig->advance(9s);
        rig->drainLong();
        QVERIFY(!rig->cycles().isEmpty());
        const RecordingSystemLog& log = rig->systemLog;
        QVERIFY(std::any_of(log.details.cbegin(), log.details.cend(),
                            [](const QString& line) { return line.startsWith(u"usage prompt=10"); }));
        QVERIFY(std::any_of(log.details.cbegin(), log.details.cend(),
                            [](const QString& line) { return line.startsWith(u"telemetry kind=round"); }));
        for (const QString& line : log.lines) {
            if (!log.details.contains(line))
                QVERIFY2(!line.startsWith(u"usage") && !line.startsWith(u"telemetry"), qPrintable(line));
        }
        // The records keep them as before.
        QVERIFY(rig->notes(u"lifecycle"_qs).contains(log.details.first()));
    }
};

SOMVALE_TEST(TestGuardNightReach)
#include "test_guard_night_reach.moc"
