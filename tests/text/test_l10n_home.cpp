/*
 * Fixes the exact wording of the home screen texts in both languages: the headline, the detail
 * line, sentences with numbers in them, and the note on uploads. Data functions declare the two
 * text columns, then add rows whose actual text is computed on the spot from the catalogue. The
 * matching slots hand over to one comparison helper. Many rows set several conditions at once, so
 * that they show which condition wins and not just what each one says.
 */
#include "text/capture_readout.h"
#include "text/l10n.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;
using namespace Qt::StringLiterals;

namespace {

const L10n en(AppLanguage::en);
const L10n zh(AppLanguage::zh);

// Has to run before the first row of a table, since a row's values are stored by column and
// checked against the column types.
void addTextColumns()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
}

// The values go in by position, so their order must match the order of the columns: actual first,
// then expected.
void row(const char* name, const QString& actual, const QString& expected)
{
    QTest::newRow(name) << actual << expected;
}

} // namespace

// compareTexts stands outside the slots section, so Qt Test does not run it as a test of its own.
class TestL10nHome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows apply in order: alarming, five failures, the aim and unjudged flags, then the vote.
    void headline_data()
    {
        addTextColumns();
        const auto g = GuardPhase::guarding;
        // After the phase come the alarm flag, the number of failures, the vote, the unjudged flag
        // and the missed-aim flag, which may be left out. An alarm and nine failures are set here,
        // yet the idle phase decides alone.
        row("idle ignores everything", en.headline(GuardPhase::idle, true, 9, FrameVote::maskOn, true, true),
            u"Not started"_s);
        row("stopped", en.headline(GuardPhase::stopped, true, 9, FrameVote::maskOff, false), u"Stopped"_s);
        row("left", zh.headline(GuardPhase::leftForeground, true, 0, std::nullopt, false), u"电脑睡眠，守护已停"_s);
        row("alarm beats failures", en.headline(g, true, 7, FrameVote::maskOn, true, true), u"Mask may be off"_s);
        row("alarm zh", zh.headline(g, true, 0, std::nullopt, false), u"可能脱落·请戴回"_s);
        // This row and the next hold the limit from both sides: with the same mask-on vote, four
        // failures leave the vote's headline and five replace it.
        row("four failures keep the vote", en.headline(g, false, 4, FrameVote::maskOn, false),
            u"Guard on · mask looks on"_s);
        row("five failures beat the vote", en.headline(g, false, 5, FrameVote::maskOn, false),
            u"Aim the camera at the pillow"_s);
        // Either flag alone would give the checking text, so the pillow text proves that the
        // failures are looked at first.
        row("five failures beat the flags", zh.headline(g, false, 5, FrameVote::maskOn, true, true),
            u"请先把摄像头对准枕头"_s);
        row("aim miss beats mask on", en.headline(g, false, 0, FrameVote::maskOn, false, true),
            u"Checking the mask"_s);
        // Without the flag this vote asks for the camera to be aimed, as the no person row shows.
        row("unjudged beats no person", en.headline(g, false, 0, FrameVote::noPerson, true), u"Checking the mask"_s);
        row("mask on zh", zh.headline(g, false, 0, FrameVote::maskOn, false), u"已守护·面罩正常"_s);
        row("no person", en.headline(g, false, 0, FrameVote::noPerson, false), u"Aim the camera at the pillow"_s);
        // A mask-off vote alone reads as still checking. The headline that the mask may be off
        // depends on the alarm flag.
        row("mask off", zh.headline(g, false, 0, FrameVote::maskOff, false), u"正在确认面罩"_s);
        row("uncertain", en.headline(g, false, 0, FrameVote::uncertain, false), u"Checking the mask"_s);
        // A negative count stays below the limit of five, and a missing vote reads the same as an
        // uncertain one.
        row("no vote", en.headline(g, false, -3, std::nullopt, false), u"Checking the mask"_s);
    }
    void headline() { compareTexts(); }

    void detail_data()
    {
        addTextColumns();
        const auto g = GuardPhase::guarding;
        const auto front = FillLightMode::frontScreen;
        const auto rear = FillLightMode::rearAmbient;
        // The light, the interval, the alarm flag, the reason "r" and the snore text "s" are all
        // given, and none of them shows before the guard runs.
        row("idle", en.detail(GuardPhase::idle, rear, true, 5, true, u"r"_s, u"s"_s),
            u"Aim the camera at the pillow, then press start. The window may be minimised and the screen locked; only "
              u"the computer going to sleep stops the guard."_s);
        row("stopped zh", zh.detail(GuardPhase::stopped, front, false, 8, false, std::nullopt, std::nullopt),
            u"相机和补光已关。准备好了再点开始守护。"_s);
        row("stopped en", en.detail(GuardPhase::stopped, front, false, 8, false, std::nullopt, std::nullopt),
            u"The camera and the light are off. Press start when you are ready."_s);
        row("left", en.detail(GuardPhase::leftForeground, front, false, 8, true, std::nullopt, std::nullopt),
            u"The computer went to sleep, so the camera and the alarm stopped. Press start to guard again."_s);
        // The torch flag is set but the front screen mode ignores it. A missing reason means no
        // result yet, so the first-photo sentence fills its place.
        row("first photo", en.detail(g, front, true, 8, false, std::nullopt, std::nullopt),
            u"White screen · every 8s. Point the screen at the pillow. Taking the first photo…"_s);
        row("first photo zh", zh.detail(g, front, false, 8, false, std::nullopt, std::nullopt),
            u"白屏补光 · 每 8 秒一张。屏幕请朝向枕头。 正在拍第一张…"_s);
        // An empty reason is not a missing one: no first-photo sentence appears, and the blank
        // after the interval remains. The empty snore text adds no separator.
        row("empty reason stays empty", en.detail(g, rear, false, 10, false, QString(), QString()),
            u"Your own lamp · every 10s. "_s);
        // The snore line is an item of its own, set apart from the reason.
        row("torch on with snore", en.detail(g, rear, true, 6, false, u"Cloud: mask on"_s, u"Snore cue off"_s),
            u"Torch on · every 6s. Keep it out of the eyes. Cloud: mask on · Snore cue off"_s);
        row("torch on zh", zh.detail(g, rear, true, 6, false, u"云端：戴着面罩"_s, std::nullopt),
            u"手电筒开着 · 每 6 秒一张。别让光直射眼睛。 云端：戴着面罩"_s);
        row("lamp zh", zh.detail(g, rear, false, 7, false, u"x"_s, u"听鼾未开"_s),
            u"请自备小灯 · 每 7 秒一张。 x · 听鼾未开"_s);
        // The alarm sentence replaces the light and its interval, while the reason and the snore
        // text still follow.
        row("alarm drops the light", en.detail(g, front, true, 8, true, u"Cloud: mask off"_s, u"Snore cue off"_s),
            u"The sound keeps going until you stop it. Put the mask back on, then stop the sound. Photos continue. "
            u"Cloud: mask off · Snore cue off"_s);
        // Here the reason joins directly, whereas the Chinese light sentences above put a blank
        // before it.
        row("alarm zh joins without a blank", zh.detail(g, rear, true, 8, true, std::nullopt, QString()),
            u"铃声要你自己停。把面罩戴回去，再点停止铃声。守护还在拍照。正在拍第一张…"_s);
        // The reason is inserted last or in one step with the rest; otherwise its %1 would be
        // taken for a placeholder.
        row("reason with a percent sign", en.detail(g, front, false, 8, false, u"%1 50%"_s, std::nullopt),
            u"White screen · every 8s. Point the screen at the pillow. %1 50%"_s);
    }
    void detail() { compareTexts(); }

    // Numbers print in plain decimal, negatives as they are.
    void numberTexts_data()
    {
        addTextColumns();
        // Zero has no wording of its own and prints like any other number.
        row("settle en", en.settleHeadline(0), u"Lie down with the mask on (0s left)"_s);
        row("settle zh", zh.settleHeadline(42), u"请戴罩躺好（还剩 42s）"_s);
        row("judgment en", en.lastJudgment(-5), u"Last result -5s ago"_s);
        row("judgment zh", zh.lastJudgment(12345), u"上次判定 12345 秒前"_s);
        row("resumes en", en.resumeRemaining(-1), u"-1 upload resumes left tonight (resets at noon)"_s);
        row("resumes zh", zh.resumeRemaining(10), u"今晚还可恢复上传 10 次（中午重置）"_s);
        // Designated initialisers must follow the order in which the members are declared. The
        // vote and the raw text are set but show in none of the latency texts; the negative round
        // time shows that values are not clamped.
        const CaptureReadout readout{.capturedAt = Moment::fromMilliseconds(1),
                                     .vote = FrameVote::maskOn,
                                     .raw = u"MASK_ON"_s,
                                     .inferMs = 812,
                                     .captureToJudgeMs = 1630,
                                     .roundMs = -2104};
        row("latency en", en.latencyLine(readout), u"Judge 812 ms · Capture to judge 1630 ms · Round -2104 ms"_s);
        // Chinese puts no blank between the number and the unit.
        row("latency zh", zh.latencyLine(readout), u"判定 812ms · 拍到判定 1630ms · 整轮 -2104ms"_s);
        // A row with its own label shows the values without the line's first word.
        row("latency value en", en.latencyValue(readout), u"812 ms · Capture to judge 1630 ms · Round -2104 ms"_s);
        row("latency value zh", zh.latencyValue(readout), u"812ms · 拍到判定 1630ms · 整轮 -2104ms"_s);
        row("battery", zh.batteryPercent(0), u"0%"_s);
        row("battery full", en.batteryPercent(100), u"100%"_s);
        // The line is the same in both languages, and -1 prints as a plain number.
        row("telemetry", zh.telemetry(-1, -1), u"telemetry kind=round prompt=-1 completion=-1"_s);
        // 1234567 prints without digit grouping, whatever the language.
        row("telemetry counts", en.telemetry(1234567, 89), u"telemetry kind=round prompt=1234567 completion=89"_s);
    }
    void numberTexts() { compareTexts(); }

    void uploadNote_data()
    {
        addTextColumns();
        // True means that a key is present, which selects the note on what is uploaded; false
        // selects the warning that photos stay here.
        row("key en", en.uploadNote(true),
            u"Only a black, white, or badly blurred frame stays off the cloud. An uncertain frame is still sent. "
            u"Ten mask-off results in a row stop uploads. Audio stays on this computer."_s);
        row("no key zh", zh.uploadNote(false),
            u"还没有 MiniMax Key，照片不会上传，云端也无法判定。听鼾仍可在确认打呼后响铃。"_s);
    }
    void uploadNote() { compareTexts(); }

private:
    // QFETCH reads the current row, so it works from a helper too. A failed QCOMPARE returns from
    // this helper only, which is enough because the calling slots do nothing afterwards.
    static void compareTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

SOMVALE_TEST(TestL10nHome)
#include "test_l10n_home.moc"
