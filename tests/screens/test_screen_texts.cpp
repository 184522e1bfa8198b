/*
 * Checks the wording, rounding and colours that ScreenTexts works out from plain values, without a
 * surface, a view or a harness. Most tests come in pairs: Qt Test runs the slot ending in _data
 * first to fill a table, then runs the slot of the same name once per row, where QFETCH reads the
 * inputs and QTEST compares with the expected column. Column names are matched as strings at run
 * time, so the two slots of a pair must change together.
 */
#include "screens/screen_texts.h"
#include "support/test_registry.h"
#include "text/guard_theme.h"

#include <QTest>

#include <limits>

using namespace somvale;
using namespace Qt::StringLiterals;

// The texts the screens compose: captions, rows and the start button's colours.
class TestScreenTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void captions_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("brightness");
        QTest::addColumn<QString>("torch");

        // The language travels through the table as an int and is cast back in captions().
        const int en = static_cast<int>(AppLanguage::en);
        const int zh = static_cast<int>(AppLanguage::zh);
        QTest::newRow("0.85") << en << 0.85 << u"White-screen brightness 85%"_s << u"Torch level 85% · on"_s;
        QTest::newRow("0.05") << en << 0.05 << u"White-screen brightness 5%"_s << u"Torch level 5% · on"_s;
        QTest::newRow("1.0") << en << 1.0 << u"White-screen brightness 100%"_s << u"Torch level 100% · on"_s;
        QTest::newRow("0.02") << en << 0.02 << u"White-screen brightness 2%"_s << u"Torch level 2% · on"_s;
        // 0.125 is exact in binary, so 12.5 is a true tie and shows that halves go up to 13.
        QTest::newRow("half rounds up")
            << en << 0.125 << u"White-screen brightness 13%"_s << u"Torch level 13% · on"_s;
        // As doubles, 0.29 * 100 comes out just below 29, so cutting off the fraction would show
        // 28%.
        QTest::newRow("0.29 is not 28")
            << en << 0.29 << u"White-screen brightness 29%"_s << u"Torch level 29% · on"_s;
        QTest::newRow("chinese") << zh << 0.85 << u"白屏亮度 85%"_s << u"手电筒档位 85% · on"_s;
    }
    // Both captions get the same value in each row, so the brightness and torch percentages cannot
    // drift apart in their rounding.
    void captions() {
        QFETCH(int, language);
        QFETCH(double, value);
        const L10n text(static_cast<AppLanguage>(language));
        QTEST(ScreenTexts::brightnessCaption(text, value), "brightness");
        QTEST(ScreenTexts::torchCaption(text, value, QStringLiteral("on"), true), "torch");
    }

    void intervalAndUnits() {
        const L10n en(AppLanguage::en);
        QCOMPARE(ScreenTexts::intervalCaption(en, 8), QStringLiteral("Capture interval 8s"));
        QCOMPARE(ScreenTexts::intervalCaption(L10n(AppLanguage::zh), 10), QStringLiteral("抓拍间隔 10s"));
        // An empty torch status keeps the separator and its trailing blank.
        QCOMPARE(ScreenTexts::torchCaption(en, 0.02, QString(), true), QStringLiteral("Torch level 2% · "));
        // A torch that takes no level shows no level, only its status.
        QCOMPARE(ScreenTexts::torchCaption(en, 0.02, QStringLiteral("Off"), false),
                 QStringLiteral("Torch: Off"));
        QCOMPARE(ScreenTexts::torchCaption(L10n(AppLanguage::zh), 0.02, QStringLiteral("关着"), false),
                 QStringLiteral("手电筒：关着"));
        QCOMPARE(ScreenTexts::secondsValue(8), QStringLiteral("8s"));
        QCOMPARE(ScreenTexts::sampleJudgeTime(en, 850), QStringLiteral("Judge time: 850ms"));
        // Zero is a measured time and is printed as such, not treated as a missing one.
        QCOMPARE(ScreenTexts::sampleJudgeTime(en, 0), QStringLiteral("Judge time: 0ms"));
        QCOMPARE(ScreenTexts::sampleJudgeTime(L10n(AppLanguage::zh), 850), QStringLiteral("判定耗时：850ms"));
    }

    // Halves go away from zero: 6.5 gives 7, where rounding to even would give 6, and -2.5 gives
    // -3.
    void rounding_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("rounded");
        QTest::newRow("half up") << 7.5 << qint64(8);
        QTest::newRow("half of an even") << 6.5 << qint64(7);
        QTest::newRow("below half") << 6.49 << qint64(6);
        QTest::newRow("negative half") << -2.5 << qint64(-3);
        // NaN and infinity have no integer value, and converting them directly is undefined in
        // C++, so they must be caught before the cast and give 0.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(0);
    }
    void rounding() {
        QFETCH(double, value);
        // QTEST needs the same type as the column, hence the cast to qint64.
        QTEST(static_cast<qint64>(ScreenTexts::intervalFromSlider(value)), "rounded");
    }

    void battery_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("line");
        QTest::newRow("eighth rounds up") << double(0.125f) << u"13%"_s;
        QTest::newRow("half") << 0.5 << u"50%"_s;
        QTest::newRow("full") << 1.0 << u"100%"_s;
        QTest::newRow("empty") << 0.0 << u"0%"_s;
        // Levels above 1 are capped, so 1.2 reads 100% and not 120%.
        QTest::newRow("above full") << 1.2 << u"100%"_s;
        // A negative level means unknown, while 0.0 above is a real reading and stays 0%.
        QTest::newRow("unknown") << -1.0 << u"Unavailable"_s;
        // NaN compares false with everything, so a plain check for a level below zero would let it
        // through.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << u"Unavailable"_s;
    }
    void battery() {
        QFETCH(double, level);
        QTEST(ScreenTexts::batteryLine(L10n(AppLanguage::en), level), "line");
    }

    // Each part is trimmed first and joined with the dot only if something is left; a blank part
    // takes the separator with it, and two blank parts give Unknown.
    void device_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << u"ThinkPad X1"_s << u"Debian GNU/Linux 12 (bookworm)"_s
                              << u"ThinkPad X1 · Debian GNU/Linux 12 (bookworm)"_s;
        QTest::newRow("no system") << u"ThinkPad X1"_s << u" "_s << u"ThinkPad X1"_s;
        QTest::newRow("no model") << u"\n"_s << u"Debian GNU/Linux 12"_s << u"Debian GNU/Linux 12"_s;
        QTest::newRow("neither") << u""_s << u""_s << u"Unknown"_s;
        QTest::newRow("trimmed") << u" Pi 5\n"_s << u" Debian GNU/Linux 12 "_s
                                 << u"Pi 5 · Debian GNU/Linux 12"_s;
    }
    void device() {
        QFETCH(QString, model);
        QFETCH(QString, system);
        QTEST(ScreenTexts::deviceLine(L10n(AppLanguage::en), model, system), "line");
    }

    void systemName() {
        QCOMPARE(ScreenTexts::systemText(u"Debian GNU/Linux 12 (bookworm)"_s, u"12"_s),
                 u"Debian GNU/Linux 12 (bookworm)"_s);
        // The word "unknown" counts as no name, so the version stands in for it, trimmed like any
        // other text.
        QCOMPARE(ScreenTexts::systemText(u"unknown"_s, u"12"_s), u"12"_s);
        QCOMPARE(ScreenTexts::systemText(QString(), u" 12 "_s), u"12"_s);
        // With neither a name nor a version the result stays empty rather than becoming a word;
        // deviceLine() then leaves the system out.
        QCOMPARE(ScreenTexts::systemText(QString(), QString()), QString());
    }

    void cameraAndKeyRows() {
        const L10n en(AppLanguage::en);
        QCOMPARE(ScreenTexts::cameraAccess(en, PermissionStatus::notDetermined),
                 QStringLiteral("Not asked yet"));
        // No video device is not a refusal; devices that cannot be opened name the group that opens them.
        QCOMPARE(ScreenTexts::cameraAccess(en, PermissionStatus::restricted), QStringLiteral("None found"));
        QCOMPARE(ScreenTexts::cameraAccess(en, PermissionStatus::denied),
                 QStringLiteral("No rights on the device (video group)"));
        QCOMPARE(ScreenTexts::cameraAccess(en, PermissionStatus::authorized), QStringLiteral("Allowed"));
        // 42 matches none of the statuses tested above; a value cast from an int must still give a
        // readable row.
        QCOMPARE(ScreenTexts::cameraAccess(en, static_cast<PermissionStatus>(42)), QStringLiteral("Unknown"));

        // The relay wins over a configured key.
        QCOMPARE(ScreenTexts::keyRow(en, true, true), QStringLiteral("Official relay"));
        QCOMPARE(ScreenTexts::keyRow(en, true, false), QStringLiteral("Official relay"));
        // The key matters only once the relay is off, and both rows then say that it is off.
        QCOMPARE(ScreenTexts::keyRow(en, false, true), QStringLiteral("Set, relay off"));
        QCOMPARE(ScreenTexts::keyRow(en, false, false), QStringLiteral("Not set, relay off"));

        QCOMPARE(ScreenTexts::healthValue(en, 87), QStringLiteral("87"));
        // A missing score gets words of its own, so it cannot be mistaken for a score of 0.
        QCOMPARE(ScreenTexts::healthValue(en, std::nullopt), QStringLiteral("No sample yet"));
        // Zero left picks a separate sentence instead of a count of 0. The expected texts come
        // from L10n itself, so this checks which one is chosen, not its wording.
        QCOMPARE(ScreenTexts::resumeText(en, 0), en.resumeExhausted());
        QCOMPARE(ScreenTexts::resumeText(en, 3), en.resumeRemaining(3));
    }

    void homeAsTilde_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("shown");
        QTest::newRow("under the home folder")
            << u"/home/al/.config/Somvale/secrets.json"_s << u"/home/al"_s << u"~/.config/Somvale/secrets.json"_s;
        // "/home/al" is also the start of "/home/alice", so the match has to end at a folder
        // boundary; a bare prefix check would show "~ice/.config/Somvale/secrets.json".
        QTest::newRow("a longer name that starts like the home folder")
            << u"/home/alice/.config/Somvale/secrets.json"_s << u"/home/al"_s
            << u"/home/alice/.config/Somvale/secrets.json"_s;
        QTest::newRow("a config folder elsewhere")
            << u"/srv/conf/Somvale/secrets.json"_s << u"/home/al"_s << u"/srv/conf/Somvale/secrets.json"_s;
        // Every absolute path lies under "/", so a root home must not shorten anything.
        QTest::newRow("home at the root") << u"/etc/secrets.json"_s << u"/"_s << u"/etc/secrets.json"_s;
        // Every string starts with the empty string, so an empty home has to be ruled out before
        // the prefix is compared.
        QTest::newRow("no home") << u"/etc/secrets.json"_s << QString() << u"/etc/secrets.json"_s;
    }
    void homeAsTilde() {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QTEST(ScreenTexts::homeAsTilde(path, home), "shown");
    }

    // The second flag decides the first two colours whatever the first flag says. The first flag
    // alone gives the 1.5 width; with both set, the line colour stays but the width is 0. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    void heroColours() {
        using ScreenTexts::HeroColors;
        const QColor clear(Qt::transparent);
        QCOMPARE(ScreenTexts::heroColors(false, false),
                 (HeroColors{GuardTheme::onAccent, GuardTheme::accent, clear, 0}));
        QCOMPARE(ScreenTexts::heroColors(true, false),
                 (HeroColors{GuardTheme::text, clear, GuardTheme::line, 1.5}));
        QCOMPARE(ScreenTexts::heroColors(false, true),
                 (HeroColors{QColor(Qt::white), GuardTheme::ink, clear, 0}));
        QCOMPARE(ScreenTexts::heroColors(true, true),
                 (HeroColors{QColor(Qt::white), GuardTheme::ink, GuardTheme::line, 0}));
    }
};

// Registers the class with the shared test registry. The moc include below is needed because a
// Q_OBJECT class defined in a .cpp file has its generated code compiled into that same file.
SOMVALE_TEST(TestScreenTexts)

#include "test_screen_texts.moc"
