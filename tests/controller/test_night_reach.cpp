#include "controller/night_reach.h"

#include "cloud/relay_error.h"
#include "controller_task.h"
#include "support/fake_notifier.h"
#include "support/fake_scheduler.h"
#include "support/test_registry.h"
#include "text/l10n.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

using Siren = NightReach::Siren;

// The night's means with everything there: a cloud, a microphone, a siren that is heard, notifications.
NightReach::Means everything() {
    NightReach::Means means;
    means.microphoneListens = true;
    means.siren = Siren::heard;
    means.notificationsReach = true;
    return means;
}

AppSecrets::CloudFindings noKey() {
    AppSecrets::CloudFindings findings;
    findings.noKey = true;
    return findings;
}

AppSecrets::CloudFindings unusableRelay() {
    AppSecrets::CloudFindings findings;
    findings.unusableRelay = QStringLiteral("http://relay.example.test");
    findings.relayPlainHttp = true;
    findings.noKey = true;
    return findings;
}

std::exception_ptr relay500() {
    RelayHTTPError failure;
    failure.status = 500;
    failure.snippet = QStringLiteral("{\"error\":\"boom\"}");
    return std::make_exception_ptr(RelayError::http(failure));
}

struct Record {
    QString text;
    bool loud = false;
    friend bool operator==(const Record&, const Record&) = default;
};

} // namespace

// One owner of what tonight can notice a mask-off with and wake the sleeper with: each missing means
// raises its warning loudly once, its return clears it, and the night's end and the program's end take
// every notification of the night away.
class TestNightReach : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeNotifier> notifier;
    std::unique_ptr<NightReach> reach;
    QList<Record> records;
    int noticeChanges = 0;
    AppLanguage language = AppLanguage::en;
    const L10n text{AppLanguage::en};

    [[nodiscard]] int postsOf(const QString& identifier) const {
        return static_cast<int>(std::count_if(notifier->posts.cbegin(), notifier->posts.cend(),
                                              [&](const LocalNotification& n) { return n.identifier == identifier; }));
    }
    [[nodiscard]] QStringList loud() const {
        QStringList lines;
        for (const Record& r : records)
            if (r.loud)
                lines.append(r.text);
        return lines;
    }
    [[nodiscard]] QStringList quiet() const {
        QStringList lines;
        for (const Record& r : records)
            if (!r.loud)
                lines.append(r.text);
        return lines;
    }
    static void drain() {
        for (int i = 0; i < 10; ++i)
            FakeScheduler::drainEvents();
    }

    // Puts the cause of one warning in place (present) or takes it away, on top of `means`.
    void applyCause(const QString& cause, bool present, NightReach::Means& means) {
        if (cause == u"no key")
            means.cloudMissing = present ? std::optional(noKey()) : std::nullopt;
        else if (cause == u"relay unusable")
            means.cloudMissing = present ? std::optional(unusableRelay()) : std::nullopt;
        else if (cause == u"microphone")
            means.microphoneListens = !present;
        else if (cause == u"no output")
            means.siren = present ? Siren::noOutput : Siren::heard;
        else if (cause == u"muted")
            means.siren = present ? Siren::muted : Siren::heard;
        else if (cause == u"notifications")
            means.notificationsReach = !present;
        else if (cause == u"blind" || cause == u"stall")
            means.unjudged = present ? std::optional(NightReach::Unjudged{cause == u"stall" ? nullptr : relay500(),
                                                                          cause == u"stall"})
                                     : std::nullopt;
        reach->follow(means);
        drain();
    }

private Q_SLOTS:
    void init() {
        notifier = std::make_unique<FakeNotifier>();
        records.clear();
        noticeChanges = 0;
        language = AppLanguage::en;
        NightReach::Effects effects;
        effects.spawn = [](const char*, std::function<QCoro::Task<>()> make) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [make = std::move(make)] { startTask(make()); },
                Qt::QueuedConnection);
        };
        effects.record = [this](const QString& line, bool isLoud) { records.append({line, isLoud}); };
        effects.language = [this] { return language; };
        effects.noticeChanged = [this] { ++noticeChanges; };
        reach = std::make_unique<NightReach>(*notifier, std::move(effects));
        reach->beginNight();
    }
    void cleanup() {
        drain();
        reach.reset();
        notifier.reset();
    }

    void eachCauseRaisesClearsAndWithdraws_data() {
        QTest::addColumn<QString>("cause");
        // What the night starts with besides the cause (the other means that could stand in for it
        // are missing, so that the cause alone decides).
        QTest::addColumn<QString>("alsoMissing");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("cleared");
        // The siren's own lines when the cause comes and when it goes.
        QTest::addColumn<QStringList>("sound");
        const L10n t(AppLanguage::en);
        const QString detects = t.nothingDetects(t.reasonNoKey());
        QTest::newRow("a key is fixed") << "no key"
                                        << "microphone" << NightReach::nothingDetectsId << detects
                                        << t.logDetectsAgain() << QStringList();
        QTest::newRow("a relay comes back")
            << "relay unusable"
            << "microphone" << NightReach::nothingDetectsId
            << t.nothingDetects(*t.cloudProblem(unusableRelay())) << t.logDetectsAgain() << QStringList();
        QTest::newRow("a microphone turns up") << "microphone"
                                               << "no key" << NightReach::nothingDetectsId << detects
                                               << t.logDetectsAgain() << QStringList();
        QTest::newRow("an output returns") << "no output"
                                           << "notifications" << NightReach::nothingWakesId
                                           << t.logNobodyReached() << t.logWakesAgain()
                                           << QStringList{t.logSirenNoOutput(), t.logSirenHeardAgain()};
        QTest::newRow("the sound is unmuted") << "muted"
                                              << "notifications" << NightReach::nothingWakesId
                                              << t.logNobodyHears() << t.logWakesAgain()
                                              << QStringList{t.logSirenMuted(), t.logSirenHeardAgain()};
        // A muted output mutes the notifications' sound too: they do not stand in for the siren.
        QTest::newRow("the sound is unmuted, notifications allowed")
            << "muted" << "" << NightReach::nothingWakesId << t.logNobodyHearsMuted() << t.logWakesAgain()
            << QStringList{t.logSirenMuted(), t.logSirenHeardAgain()};
        QTest::newRow("notifications are allowed") << "notifications"
                                                   << "no output" << NightReach::nothingWakesId
                                                   << t.logNobodyReached() << t.logWakesAgain() << QStringList();
        QTest::newRow("stills are judged again")
            << "blind" << "" << NightReach::guardFailedId
            << t.stillsUnjudged(t.unjudgedReason(relay500()))
            << t.logStillsJudgedAgain() << QStringList();
        QTest::newRow("a stall ends") << "stall" << "" << NightReach::guardFailedId
                                      << t.stillsUnjudged(t.unjudgedReasonStall()) << t.logStillsJudgedAgain()
                                      << QStringList();
    }
    void eachCauseRaisesClearsAndWithdraws() {
        QFETCH(QString, cause);
        QFETCH(QString, alsoMissing);
        QFETCH(QString, identifier);
        QFETCH(QString, warning);
        QFETCH(QString, cleared);
        QFETCH(QStringList, sound);
        const bool blindness = cause == u"blind" || cause == u"stall";
        // A failure alert is posted by the guard itself, through here.
        const auto guardAlerts = [&] {
            if (blindness)
                startTask(reach->post({identifier, text.guardFailedTitle(), QStringLiteral("body"),
                                       NotificationUrgency::critical}));
            drain();
        };
        NightReach::Means means = everything();
        applyCause(alsoMissing, true, means);
        reach->review(means);
        drain();
        QCOMPARE(reach->notice(text), std::nullopt);
        QVERIFY(records.isEmpty());

        // Raised: the notice, one loud record; the warnings' own critical notification (the failure
        // alert is the guard's to post).
        applyCause(cause, true, means);
        QCOMPARE(reach->notice(text), std::optional<QString>(warning));
        QCOMPARE(loud(), QStringList{warning});
        QCOMPARE(quiet(), sound.mid(0, 1));
        QVERIFY(noticeChanges > 0);
        guardAlerts();
        QCOMPARE(postsOf(identifier), 1);
        QCOMPARE(notifier->posts.back().urgency, NotificationUrgency::critical);
        if (!blindness)
            QCOMPARE(notifier->posts.back().body, warning);
        // The same state again says nothing more.
        applyCause(cause, true, means);
        QCOMPARE(loud().size(), 1);
        QCOMPARE(postsOf(identifier), 1);
        QVERIFY(!warning.contains(u"boom"));

        // Cleared: the notice goes, its notification is withdrawn, one line says so.
        const int changes = noticeChanges;
        applyCause(cause, false, means);
        QCOMPARE(reach->notice(text), std::nullopt);
        QVERIFY(noticeChanges > changes);
        QCOMPARE(notifier->withdrawn, QStringList{identifier});
        QCOMPARE(quiet(), sound + QStringList{cleared});
        applyCause(cause, false, means);
        QCOMPARE(quiet().size(), sound.size() + 1);
        QCOMPARE(notifier->withdrawn.size(), 1);

        // A cause that comes back is said again; the night's end takes it away.
        applyCause(cause, true, means);
        guardAlerts();
        QCOMPARE(loud().size(), 2);
        QCOMPARE(postsOf(identifier), 2);
        reach->endNight();
        drain();
        QCOMPARE(reach->notice(text), std::nullopt);
        QCOMPARE(notifier->withdrawn, (QStringList{identifier, identifier}));
        QCOMPARE(quiet(), sound + QStringList{cleared} + sound.mid(0, 1)); // the night's end is no cure
    }

    // A night is looked at only once its start has found out what it has; after its end, nothing.
    void nothingIsSaidOutsideAReviewedNight() {
        NightReach::Means none;
        none.cloudMissing = noKey();
        none.siren = Siren::noOutput;
        reach->follow(none);
        drain();
        QCOMPARE(reach->notice(text), std::nullopt);
        QVERIFY(notifier->posts.empty());
        reach->review(none);
        drain();
        QCOMPARE(reach->notice(text),
                 std::optional<QString>(text.nothingDetects(text.reasonNoKey()) + u'\n' + text.logNobodyReached()));
        QCOMPARE(loud().size(), 2);
        reach->endNight();
        reach->follow(none);
        drain();
        QCOMPARE(reach->notice(text), std::nullopt);
        QCOMPARE(loud().size(), 2);
    }

    // A standing warning's notification follows the language and its reasons: posted again in place
    // (same identifier), with no new record; a warning that stands no more is not posted again.
    void standingWarningsAreWordedAgain() {
        NightReach::Means means = everything();
        reach->review(means);
        applyCause(u"no key"_qs, true, means);
        applyCause(u"microphone"_qs, true, means);
        applyCause(u"notifications"_qs, true, means);
        applyCause(u"muted"_qs, true, means);
        QCOMPARE(postsOf(NightReach::nothingDetectsId), 1);
        QCOMPARE(postsOf(NightReach::nothingWakesId), 1);
        const auto recordsBefore = records.size();

        language = AppLanguage::zh;
        reach->reword();
        drain();
        const L10n zh(AppLanguage::zh);
        QCOMPARE(postsOf(NightReach::nothingDetectsId), 2);
        QCOMPARE(postsOf(NightReach::nothingWakesId), 2);
        QCOMPARE(notifier->posts.back().body, zh.logNobodyHears());
        QCOMPARE(notifier->posts.back().title, zh.nothingWakesTitle());
        QCOMPARE(notifier->posts.back().urgency, NotificationUrgency::critical);
        QCOMPARE(records.size(), recordsBefore);

        // Other reasons for the same warning: its notification says the new ones.
        applyCause(u"relay unusable"_qs, true, means);
        QCOMPARE(postsOf(NightReach::nothingDetectsId), 3);
        QCOMPARE(notifier->posts.back().body, zh.nothingDetects(*zh.cloudProblem(unusableRelay())));

        applyCause(u"muted"_qs, false, means);
        reach->reword();
        drain();
        QCOMPARE(postsOf(NightReach::nothingWakesId), 2);
        QCOMPARE(postsOf(NightReach::nothingDetectsId), 4);
    }

    // The night's notifications (its alarm's, its failure alert and its warnings) go at its end and at
    // the program's end; other notifications stay. After the quit's withdrawals nothing is posted.
    void theNightsNotificationsGoAtItsEnd_data() {
        QTest::addColumn<bool>("quit");
        QTest::newRow("night's end") << false;
        QTest::newRow("program's end") << true;
    }
    void theNightsNotificationsGoAtItsEnd() {
        QFETCH(bool, quit);
        NightReach::Means means = everything();
        reach->review(means);
        means.siren = Siren::noOutput;
        means.notificationsReach = false;
        reach->follow(means);
        for (const QString& id : {NightReach::alarmId, NightReach::guardFailedId, QStringLiteral("long-wear")})
            startTask(reach->post({id, QStringLiteral("title"), QStringLiteral("body"), NotificationUrgency::critical}));
        drain();
        QCOMPARE(notifier->posts.size(), std::size_t(4));
        const QStringList night{NightReach::alarmId, NightReach::guardFailedId, NightReach::nothingWakesId};
        if (!quit) {
            reach->endNight();
            drain();
            QCOMPARE(notifier->withdrawn, night);
            QCOMPARE(reach->notice(text), std::nullopt);
            return;
        }
        notifier->withdrawGate.hold();
        auto quitting = startTask(reach->withdrawAllAtQuit());
        drain();
        QVERIFY(!quitting->done); // it ends once the centre has answered
        QCOMPARE(notifier->withdrawn, night);
        notifier->withdrawGate.release();
        drain();
        QVERIFY(quitting->done);
        startTask(reach->post({NightReach::alarmId, QStringLiteral("late"), QString(), NotificationUrgency::critical}));
        drain();
        QCOMPARE(notifier->posts.size(), std::size_t(4));
    }
};

SOMVALE_TEST(TestNightReach)
#include "test_night_reach.moc"
