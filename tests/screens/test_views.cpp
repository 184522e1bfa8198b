#include "fake_guard_surface.h"
#include "screens/home_view.h"
#include "screens/samples_view.h"
#include "screens/settings_view.h"
#include "screens/status_view.h"
#include "support/test_registry.h"
#include "test_harness.h"

#include <QTest>

using namespace somvale;
using namespace Qt::StringLiterals;

// The view objects' rows and cards, read the way the pages bind them.
class TestViews : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statusRowsWithoutReadout() {
        test::FakeGuardSurface surface;
        surface.state.language = AppLanguage::en;
        test::TestHarness harness;
        StatusView view;
        view.setSurface(&surface);
        view.setFacts(harness.facts());
        QCOMPARE(view.upperRows(), (QStringList{
                                       u"Version: 1.3 (27)"_s,
                                       u"Guard: 还没开始"_s,
                                       u"Fill light: White screen"_s,
                                       u"Torch: Off"_s,
                                       u"Camera access: Allowed"_s,
                                       u"Device: Test Board · Debian GNU/Linux 12 (bookworm)"_s,
                                       u"Battery: Unavailable"_s,
                                       u"Monitor score: No sample yet"_s,
                                   }));
        QVERIFY(!view.showsHealthReason());
        QCOMPARE(view.lowerRows(), (QStringList{
                                       u"Interval: 8s"_s,
                                       u"Latest result: Unknown"_s,
                                       u"Captured: Unknown"_s,
                                       u"Judge time: Unknown"_s,
                                       u"Microphone: 听鼾未开"_s,
                                       u"Cloud key: Official relay"_s,
                                       u"Sound output: Not known yet"_s,
                                   }));
    }

    void statusRowsFollowTheDevice() {
        test::FakeGuardSurface surface;
        test::TestHarness harness;
        StatusView view;
        view.setSurface(&surface);
        view.setFacts(harness.facts());
        // Until the page has appeared the battery is unknown; then it follows the reports.
        harness.setBattery(0.125);
        QCOMPARE(view.upperRows().at(6), QStringLiteral("电量：读不到"));
        view.readBattery();
        QCOMPARE(view.upperRows().at(6), QStringLiteral("电量：13%"));
        harness.setBattery(0.5);
        QCOMPARE(view.upperRows().at(6), QStringLiteral("电量：50%"));
        harness.setCameraStatus(static_cast<int>(PermissionStatus::denied));
        QCOMPARE(view.upperRows().at(4), QStringLiteral("相机权限：没有设备权限（video 组）"));
        harness.setCameraStatus(static_cast<int>(PermissionStatus::notDetermined));
        QCOMPARE(view.upperRows().at(4), QStringLiteral("相机权限：还没问过"));

        surface.state.torchHardwareOn = true;
        surface.state.torchStatus = QStringLiteral("已开 2%");
        surface.state.health = HealthSnapshot{87, 900, 0};
        surface.state.lastReadout = test::FakeGuardSurface::sampleReadout();
        surface.state.displayResult = QStringLiteral("面罩正常");
        surface.state.snoreHint.clear();
        surface.state.soundOutput = SoundOutputState::ready;
        surface.state.usesRelay = false;
        surface.state.hasMinimaxKey = true;
        surface.touch();
        QCOMPARE(view.upperRows().at(3), QStringLiteral("手电筒：已开 2%"));
        QCOMPARE(view.upperRows().at(7), QStringLiteral("监测健康分：87"));
        QVERIFY(view.showsHealthReason());
        QCOMPARE(view.healthReason(), QStringLiteral("电池温度未知 · 判定 900ms · 连续失败 0"));
        QCOMPARE(view.lowerRows().at(1), QStringLiteral("最近结果：面罩正常"));
        QCOMPARE(view.lowerRows().at(2), QStringLiteral("拍摄时间：23:41:07.250"));
        QCOMPARE(view.lowerRows().at(3), QStringLiteral("判定耗时：850ms · 拍到判定 900ms · 整轮 1200ms"));
        QCOMPARE(view.lowerRows().at(4), QStringLiteral("麦克风：未知"));
        QCOMPARE(view.lowerRows().at(5), QStringLiteral("云端 Key：已配置，中转已关闭"));
        QCOMPARE(view.lowerRows().at(6), QStringLiteral("声音输出：可用"));
        surface.state.soundOutput = SoundOutputState::none;
        QCOMPARE(view.lowerRows().at(6), QStringLiteral("声音输出：没有，铃声响不了"));
    }

    // What the screens say about the cloud and the snore cue is true at the moment it shows: the upload
    // note promises a snore alarm only while a microphone listens, and the reason a part of the cloud is
    // not used shows on the status page and in the settings panel only while it holds.
    void cloudAndSnoreTextsTellTheTruth_data() {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("listens");
        QTest::addColumn<QString>("note");
        const L10n text(AppLanguage::en);
        QTest::newRow("cloud") << true << false << text.uploadNote(true);
        QTest::newRow("no cloud, microphone listens") << false << true << text.uploadNote(false);
        QTest::newRow("no cloud, no microphone") << false << false << text.uploadNoteNoCloud();
    }
    void cloudAndSnoreTextsTellTheTruth() {
        QFETCH(bool, cloud);
        QFETCH(bool, listens);
        QFETCH(QString, note);
        test::FakeGuardSurface surface;
        surface.state.language = AppLanguage::en;
        surface.state.cloudConfigured = cloud;
        surface.state.snoreListens = listens;
        test::TestHarness harness;
        HomeView home;
        home.setSurface(&surface);
        home.setFacts(harness.facts());
        QCOMPARE(home.uploadNoteText(), note);
        QVERIFY(!note.contains(u"snore"_s) || listens);

        StatusView status;
        status.setSurface(&surface);
        status.setFacts(harness.facts());
        SettingsView settings;
        settings.setSurface(&surface);
        const qsizetype rows = status.lowerRows().size();
        QVERIFY(!settings.showsCloudProblem());
        surface.set(u"cloudProblem"_s, u"no language-model key"_s);
        QCOMPARE(status.lowerRows().size(), rows + 1);
        QCOMPARE(status.lowerRows().last(), u"Cloud problem: no language-model key"_s);
        QVERIFY(settings.showsCloudProblem());
        QCOMPARE(settings.cloudProblem(), u"Cloud problem: no language-model key"_s);
        // The night's warning is a home notice while it is set.
        QVERIFY(!home.showsNightWarning());
        surface.set(u"nightWarning"_s, u"Nothing can wake you"_s);
        QVERIFY(home.showsNightWarning());
        QCOMPARE(home.nightWarning(), u"Nothing can wake you"_s);
    }

    // A permission button shows only while asking again can change something: not above the note
    // that says it is allowed; a refusal, a microphone not known yet or a failed request keep it.
    void permissionButtonsOnlyWhereUseful_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QVariant>("micNote");
        QTest::addColumn<QVariant>("notificationNote");
        QTest::addColumn<bool>("micButton");
        QTest::addColumn<bool>("notificationButton");
        for (const AppLanguage language : {AppLanguage::zh, AppLanguage::en}) {
            const L10n text(language);
            const char* tag = language == AppLanguage::en ? " en" : " zh";
            const QVariant none;
            QTest::addRow("never asked%s", tag) << language << none << none << true << true;
            QTest::addRow("both allowed%s", tag)
                << language << QVariant(text.micGranted()) << QVariant(text.notifyGranted()) << false << false;
            QTest::addRow("both refused%s", tag)
                << language << QVariant(text.micDenied()) << QVariant(text.notifyDenied()) << true << true;
            QTest::addRow("microphone allowed, request failed%s", tag)
                << language << QVariant(text.micGranted()) << QVariant(u"no notification server"_s) << false << true;
            QTest::addRow("microphone not known yet, notifications allowed%s", tag)
                << language << QVariant(text.micNotKnownYet()) << QVariant(text.notifyGranted()) << true << false;
        }
    }
    void permissionButtonsOnlyWhereUseful() {
        QFETCH(AppLanguage, language);
        QFETCH(QVariant, micNote);
        QFETCH(QVariant, notificationNote);
        QFETCH(bool, micButton);
        QFETCH(bool, notificationButton);
        test::FakeGuardSurface surface;
        surface.state.language = language;
        test::TestHarness harness;
        SettingsView settings;
        settings.setSurface(&surface);
        settings.setFacts(harness.facts());
        surface.set(u"micNote"_s, micNote);
        surface.set(u"notificationNote"_s, notificationNote);
        QCOMPARE(settings.showsMicButton(), micButton);
        QCOMPARE(settings.showsNotificationButton(), notificationButton);
        QCOMPARE(settings.showsMicNote(), micNote.isValid());
        QCOMPARE(settings.showsNotificationNote(), notificationNote.isValid());
    }

    // Outside a night with nothing to judge a still, the home screen says so before Start, with the
    // cloud's reasons and the secrets file where the program really reads it.
    void noJudgeNoticeNamesTheRealSecretsFile_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<bool>("shown");
        QTest::newRow("idle, no cloud") << int(GuardPhase::idle) << false << true;
        QTest::newRow("stopped, no cloud") << int(GuardPhase::stopped) << false << true;
        QTest::newRow("after sleep, no cloud") << int(GuardPhase::leftForeground) << false << true;
        QTest::newRow("guarding: the night's warning says it") << int(GuardPhase::guarding) << false << false;
        QTest::newRow("idle with a cloud") << int(GuardPhase::idle) << true << false;
    }
    void noJudgeNoticeNamesTheRealSecretsFile() {
        QFETCH(int, phase);
        QFETCH(bool, cloud);
        QFETCH(bool, shown);
        test::FakeGuardSurface surface;
        surface.state.language = AppLanguage::en;
        surface.state.phase = static_cast<GuardPhase>(phase);
        surface.state.cloudConfigured = cloud;
        surface.state.cloudProblem = u"secrets.json is ignored: other users can read it"_s;
        ScreenFacts::Sources sources;
        sources.secretsFile = u"/srv/conf/Somvale/secrets.json"_s;
        ScreenFacts facts(std::move(sources));
        HomeView home;
        home.setSurface(&surface);
        home.setFacts(&facts);
        QCOMPARE(home.showsNoJudgeNotice(), shown);
        const L10n text(AppLanguage::en);
        QCOMPARE(home.noJudgeNotice(), text.noJudgeNotice(*surface.state.cloudProblem, u"/srv/conf/Somvale/secrets.json"_s));
        QVERIFY(home.noJudgeNotice().contains(u"(secrets.json is ignored: other users can read it)"_s));
        QVERIFY(home.noJudgeNotice().contains(u" put the MiniMax key in /srv/conf/Somvale/secrets.json "_s));
        // Without a reason of its own the missing key is the reason.
        surface.set(u"cloudProblem"_s, QVariant());
        QVERIFY(home.noJudgeNotice().contains(u"(" + text.reasonNoKey() + u")"));
        // The notice follows the configuration: a key that comes takes it away.
        surface.set(u"cloudConfigured"_s, true);
        QVERIFY(!home.showsNoJudgeNotice());
    }

    void sampleCards() {
        test::FakeGuardSurface surface;
        test::TestHarness harness;
        harness.setArchive(3);
        SamplesView view;
        view.setSurface(&surface);
        view.setFacts(harness.facts());
        QCOMPARE(view.cards()->count(), 0); // read on appearing, not before
        view.reload();
        const auto cards = view.cards()->cards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0).caption, QStringLiteral("23:05:09.870"));
        QCOMPARE(cards.at(0).title, QStringLiteral("面罩正常"));
        QCOMPARE(cards.at(0).detail, QStringLiteral("判定耗时：850ms"));
        QVERIFY(cards.at(0).imageUrl.startsWith(QStringLiteral("image://somvale/")));
        QCOMPARE(cards.at(1).detail, QString());   // no latency, no judge-time line
        QCOMPARE(cards.at(2).imageUrl, QString()); // bytes that do not decode: no picture
        QCOMPARE(cards.at(1).title, QStringLiteral("样张"));
        // A reload replaces the pictures instead of piling them up.
        view.reload();
        QCOMPARE(harness.images()->size(), std::size_t(2));
        // A language switch words the cards again, without reading the archive: the stored words (a
        // result, the archive's own word for a sample without one) read in the new language.
        surface.set(u"language"_s, 1);
        const auto english = view.cards()->cards();
        QCOMPARE(english.at(0).title, QStringLiteral("Mask on"));
        QCOMPARE(english.at(0).detail, QStringLiteral("Judge time: 850ms"));
        QCOMPARE(english.at(1).title, QStringLiteral("Sample"));
        QCOMPARE(english.at(0).imageUrl, view.cards()->cards().at(0).imageUrl);
        QCOMPARE(harness.images()->size(), std::size_t(2));
    }

    // Switching the language words the status page's health line again: it is read from what the score
    // says, not kept as it was first written.
    void languageSwitchRewordsTheHealthLine() {
        test::FakeGuardSurface surface;
        test::TestHarness harness;
        surface.state.health = HealthMath::score(std::nullopt, std::nullopt, 3);
        StatusView view;
        view.setSurface(&surface);
        view.setFacts(harness.facts());
        QCOMPARE(view.healthReason(), u"不建议长时间开着 · 电池温度未知 · 判定 未知 · 连续失败 3"_s);
        surface.set(u"language"_s, 1);
        QCOMPARE(
            view.healthReason(),
            u"Better not to leave it running · Battery temperature unknown · Judge unknown · Failures 3"_s);
    }

    void homeThumbnailGetsFreshIds() {
        test::FakeGuardSurface surface;
        test::TestHarness harness;
        HomeView view;
        view.setSurface(&surface);
        view.setFacts(harness.facts());
        QCOMPARE(view.thumbnailUrl(), QString());
        surface.set(QStringLiteral("lastThumbnail"), QStringLiteral("red"));
        const QString first = view.thumbnailUrl();
        QVERIFY(!first.isEmpty());
        surface.set(QStringLiteral("lastThumbnail"), QStringLiteral("blue"));
        QVERIFY(view.thumbnailUrl() != first);
        QCOMPARE(harness.images()->size(), std::size_t(1));
        QCOMPARE(harness.images()->find(view.thumbnailUrl().section(u'/', -1)).pixelColor(0, 0),
                 QColor(u"blue"_s));
        // Only ids of the store resolve: nothing else, and never a path.
        QVERIFY(harness.images()->find(QStringLiteral("../../etc/passwd")).isNull());
    }
};

SOMVALE_TEST(TestViews)

#include "test_views.moc"
