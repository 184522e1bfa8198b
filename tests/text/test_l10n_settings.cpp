/*
 * Checks the settings and status page texts: label and value pairs, light and torch hints, cloud
 * status, the app version and the sound output. Most tests fill a table of strings and compare row
 * by row. The version table stores raw values instead, which go into a MapInfoDictionary that both
 * catalogues read, so the fallbacks are exercised in both languages. The sound output test loops
 * over the states and checks properties of the texts, such as script and uniqueness.
 */
#include "platform/files/info_dictionary.h"
#include "text/l10n.h"

#include <QSet>
#include <QTest>

#include <algorithm>

#include "support/test_registry.h"

using namespace somvale;
using namespace Qt::StringLiterals;

namespace {

const L10n en(AppLanguage::en);
const L10n zh(AppLanguage::zh);

using InfoValues = QHash<QString, QString>;

} // namespace

class TestL10nSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The value is trimmed (Unicode separators and line breaks included) and falls back to the unknown
    // word; the label is kept as given.
    void pair_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en blank value") << en.pair(u"Battery"_s, u"  \n"_s) << u"Battery: Unknown"_s;
        QTest::newRow("zh blank value") << zh.pair(u"电量"_s, u"\t\u3000"_s) << u"电量：未知"_s;
        // Chinese uses the full-width colon, which brings its own space, so none is added; English
        // adds one after its colon.
        QTest::newRow("zh no blank after colon") << zh.pair(u"设备"_s, u" ThinkPad X1 "_s) << u"设备：ThinkPad X1"_s;
        QTest::newRow("en value trimmed") << en.pair(u"Device"_s, u"\u2028 Pixel\r\n"_s) << u"Device: Pixel"_s;
        QTest::newRow("label untrimmed") << en.pair(u" Torch "_s, u"Off"_s) << u" Torch : Off"_s;
        QTest::newRow("empty value") << en.pair(u"Snore"_s, QString()) << u"Snore: Unknown"_s;
        // Trimming stops at the ends. Collapsing blanks as QString::simplified() does would turn
        // the two before the bracket into one and fail here.
        QTest::newRow("inner blanks kept") << zh.pair(u"版本"_s, u" 1.2  (3) "_s) << u"版本：1.2  (3)"_s;
    }
    void pair()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void fillModeTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const auto front = FillLightMode::frontScreen;
        const auto rear = FillLightMode::rearAmbient;
        // Both modes use the one camera: each is named by its light.
        QTest::newRow("name front en") << en.fillName(front) << u"White screen"_s;
        QTest::newRow("name rear en") << en.fillName(rear) << u"Your own light"_s;
        QTest::newRow("name front zh") << zh.fillName(front) << u"白屏补光"_s;
        QTest::newRow("name rear zh") << zh.fillName(rear) << u"自备光源"_s;
        // The white screen's end puts the brightness back, as the program does.
        QTest::newRow("hint front en")
            << en.fillHint(front, false)
            << u"Start turns the window white at the brightness below, and the screen's backlight with it where the "
               u"system lets the program set one. Stop, or the computer going to sleep, restores the previous "
               u"brightness. The torch stays off. The camera takes a photo on the interval."_s;
        QTest::newRow("hint front zh")
            << zh.fillHint(front, false)
            << u"开始守护后窗口整片变白，亮度按下面的设置；系统允许时，屏幕背光也一起调。停止或电脑睡眠后恢复原来的亮度。"
               u"手电筒会关掉。摄像头按间隔拍照。"_s;
        // The slider is named only where the torch takes a level.
        QTest::newRow("hint rear en, no level")
            << en.fillHint(rear, false)
            << u"Torch stays off unless you turn it on below. While guarding, the camera takes a photo on the "
               u"interval."_s;
        QTest::newRow("hint rear zh, no level")
            << zh.fillHint(rear, false) << u"默认关手电筒，请自备光源。要补光时，打开下面的手电筒。守护时摄像头按间隔拍照。"_s;
        // The flag says whether the torch takes a level. True adds the slider and checking how
        // strong the light is; the rest of the text matches the row above.
        QTest::newRow("hint rear zh, level")
            << zh.fillHint(rear, true)
            << u"默认关手电筒，请自备光源。要补光或验强弱时，打开下面的手电筒，用滑条调强弱。"
               u"守护时摄像头按间隔拍照。"_s;
        QTest::newRow("torch switch en, no level") << en.torchSwitch(false) << u"Torch (off by default)"_s;
        QTest::newRow("torch switch zh, level") << zh.torchSwitch(true) << u"手电筒（可调强弱，默认关）"_s;
        QTest::newRow("torch hint en, no level")
            << en.torchHint(false)
            << u"A webcam's light only switches on or off: when lit, it is fully on. Most webcams have no torch."_s;
        QTest::newRow("torch hint zh, no level")
            << zh.torchHint(false) << u"摄像头的灯只能开关，打开就是全亮。多数摄像头没有手电筒。"_s;
        QTest::newRow("torch hint en, level")
            << en.torchHint(true)
            << u"2% is the overnight suggestion. The slider goes down to about 1%. A light that can only switch on "
               u"or off turns fully on. Most webcams have no torch."_s;
        QTest::newRow("relay en") << en.relayStatus(u"relay.example.test"_s)
                                  << u"Cloud: official relay at relay.example.test. No MiniMax key in the app."_s;
        QTest::newRow("relay zh") << zh.relayStatus(u"127.0.0.1"_s)
                                  << u"云端：官方中转 127.0.0.1，程序里不含 MiniMax Key。"_s;
        // With the relay off, the lines say so and name where the key comes from on this system.
        QTest::newRow("no relay, key en")
            << en.keyStatusReady(u"https://api.minimaxi.com/v1/chat/completions"_s)
            << u"Cloud: relay off. The MiniMax key (from MINIMAX_API_KEY or secrets.json) is set and hidden here. "
               u"Guard sends stills to https://api.minimaxi.com/v1/chat/completions and does not write the key "
               u"into the log."_s;
        // The whole address is taken from the argument. A text with one address fixed in it could
        // pass the row above but would fail this one.
        QTest::newRow("no relay, key to another address zh")
            << zh.keyStatusReady(u"https://llm.example.test/v1/chat"_s)
            << u"云端：中转已关闭。MiniMax Key 已配置（来自 MINIMAX_API_KEY 或 secrets.json），这里不显示。"
               u"守护时照片会发给 https://llm.example.test/v1/chat，不会把 Key 写进日志。"_s;
        QTest::newRow("no relay, no key zh")
            << zh.keyStatusEmpty()
            << u"云端：中转已关闭，也没有 MiniMax Key。请设置 MINIMAX_API_KEY，或写进 "
               u"~/.config/Somvale/secrets.json（仅本人可读）。没有 Key 时照片不会上传。"_s;
    }
    void fillModeTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void appVersionLabel_data()
    {
        QTest::addColumn<InfoValues>("info");
        QTest::addColumn<QString>("expected");
        const QString shortKey = u"CFBundleShortVersionString"_s;
        const QString buildKey = u"CFBundleVersion"_s;
        // Version and build are trimmed and judged separately. A missing or blank version falls
        // back to 0.4.2, and a missing or blank build drops the brackets: a blank version with
        // build 7 gives “0.4.2 (7)”, and “2.0” with a blank build gives plain “2.0”.
        QTest::newRow("version and build") << InfoValues{{shortKey, u"1.3"_s}, {buildKey, u"27"_s}}
                                           << u"1.3 (27)"_s;
        // The fallback version is spelled out in this table and in the test that follows it, so
        // both need editing when it changes.
        QTest::newRow("neither") << InfoValues{} << u"0.4.2"_s;
        QTest::newRow("padded version, no build") << InfoValues{{shortKey, u" 1.2 \n"_s}} << u"1.2"_s;
        QTest::newRow("blank version with build")
            << InfoValues{{shortKey, u"  "_s}, {buildKey, u"7"_s}} << u"0.4.2 (7)"_s;
        QTest::newRow("empty version with build")
            << InfoValues{{shortKey, QString()}, {buildKey, u" 7\t"_s}} << u"0.4.2 (7)"_s;
        QTest::newRow("blank build left out")
            << InfoValues{{shortKey, u"2.0"_s}, {buildKey, u" \r\n "_s}} << u"2.0"_s;
        QTest::newRow("build only") << InfoValues{{buildKey, u"b9"_s}} << u"0.4.2 (b9)"_s;
    }
    void appVersionLabel()
    {
        // The alias InfoValues is needed here: the comma between the template arguments of QHash
        // would split the macro's first argument in two.
        QFETCH(InfoValues, info);
        QFETCH(QString, expected);
        const MapInfoDictionary dictionary(info);
        // The version has no words to translate, so both languages must agree; the footer puts the
        // same name before it in both.
        QCOMPARE(en.appVersionLabel(dictionary), expected);
        QCOMPARE(zh.appVersionLabel(dictionary), expected);
        QCOMPARE(zh.versionFooter(dictionary), u"Somvale "_s + expected);
        QCOMPARE(en.versionFooter(dictionary), u"Somvale "_s + expected);
    }

    // The label reads the values on every call, so a changed value shows at once.
    void appVersionLabelReadsTheValuesEachTime()
    {
        // One object serves both halves. The first call runs while it is still empty, so a
        // catalogue that kept that answer would go on saying 0.4.2 at the end.
        MapInfoDictionary info;
        QCOMPARE(en.appVersionLabel(info), u"0.4.2"_s);
        info.set(u"CFBundleShortVersionString"_s, u"0.1.0"_s);
        info.set(u"CFBundleVersion"_s, u"1"_s);
        QCOMPARE(en.appVersionLabel(info), u"0.1.0 (1)"_s);
    }

    // The status page's sound output row: one text a state, each in its own language.
    void soundOutputValues()
    {
        // One Han character is enough. Full-width punctuation does not count as Han, so a text is
        // not taken for Chinese because of its full stop alone.
        const auto han = [](const QString& text) {
            return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
        };
        // A set drops repeats: six states in two languages make 12 texts, and two states sharing a
        // wording would leave fewer. The states are listed by hand, so a new one has to be added
        // to the loop and raises the count by two.
        QSet<QString> seen;
        for (const SoundOutputState state :
             {SoundOutputState::unknown, SoundOutputState::ready, SoundOutputState::suspended,
              SoundOutputState::muted, SoundOutputState::none, SoundOutputState::notAnswering}) {
            const QString english = en.soundOutputValue(state);
            const QString chinese = zh.soundOutputValue(state);
            // The check for an empty text is needed in English, since an empty string has no Han
            // character and would pass. Chinese needs none, because there at least one such
            // character is demanded.
            QVERIFY2(!english.isEmpty() && !han(english), qPrintable(english));
            QVERIFY2(han(chinese), qPrintable(chinese));
            seen << english << chinese;
        }
        QCOMPARE(seen.size(), 12);
        // The set cannot tell which text belongs to which state, so a swap would go unnoticed
        // there; these two exact texts tie down muted and suspended.
        QCOMPARE(en.soundOutputValue(SoundOutputState::muted), u"Muted. The siren would not be heard."_s);
        QCOMPARE(zh.soundOutputValue(SoundOutputState::suspended), u"在休眠，铃声会唤醒它"_s);
    }
};

SOMVALE_TEST(TestL10nSettings)
#include "test_l10n_settings.moc"
