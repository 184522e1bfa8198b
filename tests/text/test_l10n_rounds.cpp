/*
 * Checks the wording the L10n catalogue gives for frame votes, the snore state, alarm decisions,
 * counts, quotas and stored results, in English and Chinese. Qt Test calls a slot ending in _data
 * first to fill a table, then the slot of the same name once for each row, and that one hands over
 * to compareTexts(). The catalogue is called while the table is being filled, so a row holds two
 * finished strings.
 */
#include "policies/alarm_decision.h"
#include "policies/snore_snapshot.h"
#include "text/l10n.h"

#include <QTest>

#include "support/test_registry.h"

using namespace somvale;
using namespace Qt::StringLiterals;

namespace {

const L10n en(AppLanguage::en);
const L10n zh(AppLanguage::zh);

// Must run before the first row() of a table, since Qt Test needs the columns before any data. The
// names and the type have to match the QFETCH lines in compareTexts(), which look them up at run
// time.
void addTextColumns()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
}

void row(const char* name, const QString& actual, const QString& expected)
{
    QTest::newRow(name) << actual << expected;
}

// The three numbers are set independently and remaining is not worked out from the other two, so a
// row can hold a contradictory report such as quota(-3, 5, 50).
GatewayQuota quota(std::int64_t used, std::int64_t limit, std::int64_t remaining)
{
    GatewayQuota q;
    q.classifyUsed = used;
    q.classifyLimit = limit;
    q.classifyRemaining = remaining;
    return q;
}

} // namespace

class TestL10nRounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void votes_data()
    {
        addTextColumns();
        // The flag outranks the vote: with true, both maskOn and noPerson read as mask off. With
        // false the vote alone picks the text.
        row("mask on", en.resultLabel(FrameVote::maskOn, false), u"Mask on"_s);
        row("alarmed beats mask on", en.resultLabel(FrameVote::maskOn, true), u"Mask off"_s);
        row("alarmed zh", zh.resultLabel(FrameVote::noPerson, true), u"面罩脱落"_s);
        row("mask off zh", zh.resultLabel(FrameVote::maskOff, false), u"面罩脱落"_s);
        row("no person", en.resultLabel(FrameVote::noPerson, false), u"No person"_s);
        row("no person zh", zh.resultLabel(FrameVote::noPerson, false), u"未检测到人"_s);
        row("uncertain zh", zh.resultLabel(FrameVote::uncertain, false), u"不确定"_s);
        row("uncertain", en.resultLabel(FrameVote::uncertain, false), u"Uncertain"_s);

        // The raw answer shows in the text for an uncertain vote; a clear vote drops it, so
        // “MASK_OFF?” beside maskOn still reads “Cloud: mask on”.
        row("reason mask on ignores raw", en.cloudReason(FrameVote::maskOn, u"MASK_OFF?"_s), u"Cloud: mask on"_s);
        row("reason mask off zh", zh.cloudReason(FrameVote::maskOff, u"x"_s), u"云端：面罩脱落/未戴"_s);
        row("reason no person", en.cloudReason(FrameVote::noPerson, QString()), u"Cloud: no person or too dark"_s);
        row("reason no person zh", zh.cloudReason(FrameVote::noPerson, QString()), u"云端：无人或过暗"_s);
        row("reason blank raw", en.cloudReason(FrameVote::uncertain, u" \n "_s), u"Cloud: unclear (Unknown)"_s);
        // The %1 comes from the raw answer and has to survive: a further QString::arg() on the
        // finished text would take it for a placeholder.
        row("reason raw trimmed", en.cloudReason(FrameVote::uncertain, u"  hard to say %1\n"_s),
            u"Cloud: unclear (hard to say %1)"_s);
        row("reason raw zh", zh.cloudReason(FrameVote::uncertain, u" 太暗 "_s), u"云端：看不清（太暗）"_s);
        row("reason blank raw zh", zh.cloudReason(FrameVote::uncertain, QString()), u"云端：看不清（未知）"_s);
    }
    void votes() { compareTexts(); }

    void snoreLine_data()
    {
        addTextColumns();
        const auto snap = [](SnoreListenState state, std::int64_t confirmedForMs, std::int64_t positives,
                             std::int64_t windows) {
            SnoreSnapshot s;
            s.state = state;
            s.confirmedForMs = confirmedForMs;
            s.positives = positives;
            s.windows = windows;
            s.rms = 0.5f;
            return s;
        };
        // Counts left over from an earlier state must not show: 9000 ms and 3 of 8 windows leave
        // no trace once the state is off.
        row("off", en.snoreLine(snap(SnoreListenState::off, 9000, 3, 8)), u"Snore cue off"_s);
        row("off zh", zh.snoreLine(SnoreSnapshot::off), u"听鼾未开"_s);
        row("denied", en.snoreLine(snap(SnoreListenState::denied, 0, 0, 0)),
            u"No microphone permission. Camera only."_s);
        row("denied zh", zh.snoreLine(snap(SnoreListenState::denied, 0, 0, 0)), u"无麦克风权限，只看相机"_s);
        row("unavailable", en.snoreLine(snap(SnoreListenState::unavailable, 0, 0, 0)),
            u"Microphone unavailable. Camera only."_s);
        row("unavailable zh", zh.snoreLine(snap(SnoreListenState::unavailable, 0, 0, 0)), u"麦克风不可用，只看相机"_s);
        // The window count is raised to at least 1 for display, so 0 reads 3/1 here and -4 below
        // reads 5/1. The positives are not cut down to match.
        row("listening no windows", en.snoreLine(snap(SnoreListenState::listening, 0, 3, 0)),
            u"Listening · snore-like 3/1"_s);
        row("listening zh", zh.snoreLine(snap(SnoreListenState::listening, 0, 2, 8)), u"听声中 · 疑似窗 2/8"_s);
        // Milliseconds become whole seconds by dropping the rest: 12999 gives 12, while 13000 in
        // the next row gives 13.
        row("confirmed drops the remainder", en.snoreLine(snap(SnoreListenState::confirmed, 12999, 6, 8)),
            u"Snore confirmed 12s · windows 6/8"_s);
        row("confirmed zh", zh.snoreLine(snap(SnoreListenState::confirmed, 13000, 5, -4)), u"鼾声确认 13s · 窗 5/1"_s);
        row("muted", en.snoreLine(snap(SnoreListenState::muted, 0, 0, 3)), u"Microphone muted. Camera only."_s);
        row("muted zh", zh.snoreLine(snap(SnoreListenState::muted, 0, 0, 0)), u"麦克风已静音，只看相机"_s);
    }
    void snoreLine() { compareTexts(); }

    void decisionLine_data()
    {
        addTextColumns();
        const QString reason = u"Cloud: mask off"_s;
        row("camera", en.decisionLine(AlarmDecision::camera(false), reason), reason);
        row("camera with snore", en.decisionLine(AlarmDecision::camera(true), reason),
            u"Cloud: mask off · snore too"_s);
        row("camera with snore zh", zh.decisionLine(AlarmDecision::camera(true), u"云端：面罩脱落/未戴"_s),
            u"云端：面罩脱落/未戴 · 同时有鼾声"_s);
        // A snore decision writes its own line and ignores the reason passed in. The seconds come
        // from the decision, as does the vote, whose absence gets words of its own.
        row("snore no vote", en.decisionLine(AlarmDecision::snore(14, std::nullopt), reason),
            u"Snore confirmed 14s. Mask may be off. Camera: no camera vote"_s);
        row("snore with vote", en.decisionLine(AlarmDecision::snore(6, FrameVote::noPerson), reason),
            u"Snore confirmed 6s. Mask may be off. Camera: NO_PERSON"_s);
        row("snore zh keeps the wire label", zh.decisionLine(AlarmDecision::snore(12, FrameVote::maskOn), reason),
            u"音频确认打呼 12s（面罩可能未就位）· 相机:MASK_ON"_s);
        row("snore zh no vote", zh.decisionLine(AlarmDecision::snore(7, std::nullopt), reason),
            u"音频确认打呼 7s（面罩可能未就位）· 相机:无相机票"_s);
        // The 3 and 6 of a pending snore do not enter this line; snorePending() in the next table
        // is what prints such a pair.
        row("pending", en.decisionLine(AlarmDecision::pendingSnore(3, 6), reason), reason);
        row("pending empty", zh.decisionLine(AlarmDecision::pendingSnore(3, 6), QString()), QString());
        row("quiet empty", en.decisionLine(AlarmDecision::quiet(), QString()), QString());
        row("quiet %1", zh.decisionLine(AlarmDecision::quiet(), u" %1 "_s), u" %1 "_s);
    }
    void decisionLine() { compareTexts(); }

    void counts_data()
    {
        addTextColumns();
        row("snore pending", en.snorePending(3, 6, u"Listening · snore-like 4/8"_s),
            u"Listening · snore-like 4/8 · snore 3s/6s"_s);
        // An empty first part is not dropped together with its separator, hence the leading blank
        // and dot. Negative seconds are printed as they come.
        row("snore pending zh", zh.snorePending(-1, 12, QString()), u" · 打呼中 -1s/12s"_s);
        row("resume accepted", en.resumeAccepted(9), u"Uploads resumed. 9 resumes left tonight."_s);
        row("resume accepted zh", zh.resumeAccepted(0), u"已恢复上传，今晚还可恢复 0 次"_s);
        row("auto resumed", en.autoResumed(4),
            u"The scene changed, so uploads resumed once. 4 resumes left tonight."_s);
        row("auto resumed zh", zh.autoResumed(-2), u"画面变化已确认，自动恢复上传一次。今晚还可恢复 -2 次"_s);
        row("upload stopped", en.uploadStopped(10, 7),
            u"10 mask-off results in a row. Uploads stopped. The alarm continues. 7 resumes left tonight."_s);
        row("upload stopped zh", zh.uploadStopped(11, 0),
            u"连续 11 次看到面罩脱落，已停止上传。铃声继续。今晚还可恢复上传 0 次"_s);
        // The hours have a floor of 12: 3 is shown as 12, and 13 in the next row stays 13.
        row("long wear floor", en.longWearReminder(3),
            u"Mask-on has been detected for 12 hours straight. Check that the mask is really on, or that the camera "
            u"or sensor is stuck. This is only a reminder. Guard keeps watching."_s);
        row("long wear zh", zh.longWearReminder(13),
            u"佩戴时间过长。已连续检测到戴着面罩满 13 小时。请确认面罩是否还在脸上，或镜头、传感器是不是卡住了。"
            u"这只是提醒，守护会继续监测。"_s);
        row("long wear negative", zh.longWearReminder(-100), zh.longWearReminder(12));
        row("quota empty", en.gatewayQuotaSoftEmpty(quota(200, 200, 0)),
            u"The relay reports classify usage at 200/200. Guard keeps asking for a classification. That is "
            u"separate from nightly upload resumes."_s);
        row("quota empty zh", zh.gatewayQuotaSoftEmpty(quota(201, 200, -1)),
            u"中转上报的识别次数已是 201/200。守护会继续请求识别。这和每晚的恢复上传次数不是一回事。"_s);
        // Remaining is printed from its own field: 5 minus -3 would be 8, yet the line says 50.
        row("quota low inconsistent", en.gatewayQuotaLow(quota(-3, 5, 50)),
            u"50 cloud classify calls left (-3/5). Hitting the limit still keeps requests going. That is separate "
            u"from nightly upload resumes."_s);
        row("quota low zh", zh.gatewayQuotaLow(quota(190, 200, 10)),
            u"云端识别还剩 10 次（已用 190/200）。到了上限也会继续请求识别。这和每晚的恢复上传次数不是一回事。"_s);
    }
    void counts() { compareTexts(); }

    // The archive keeps a result in the language it was written in; it is shown in today's, and a text
    // that is no result of the catalogue's stays as it is.
    void storedResults_data()
    {
        addTextColumns();
        // The lookup goes by the text alone, with no note of the language it was stored in, so it
        // has to know the wording of both.
        row("zh vote in en", en.storedResult(u"面罩正常"_s), u"Mask on"_s);
        row("en vote in zh", zh.storedResult(u"No person"_s), u"未检测到人"_s);
        row("same language", zh.storedResult(u"面罩脱落"_s), u"面罩脱落"_s);
        row("unjudged", en.storedResult(u"未判定"_s), u"Not judged"_s);
        row("aim", zh.storedResult(u"Aim looks off"_s), u"镜头可能没对准"_s);
        row("paused", en.storedResult(u"已暂停上传"_s), u"Uploads paused"_s);
        row("local only", en.storedResult(u"本机兜底"_s), u"On-device fallback"_s);
        row("archive's fallback", en.storedResult(u"样张"_s), u"Sample"_s);
        row("unknown kept", en.storedResult(u"自定义"_s), u"自定义"_s);
    }
    void storedResults() { compareTexts(); }

private:
    // A failing QCOMPARE returns from this function, not from the slot that called it. The slots
    // do nothing after the call, so no step runs on after a failure. It sits outside the slots
    // section, or Qt Test would run it as a test of its own, without data.
    static void compareTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

SOMVALE_TEST(TestL10nRounds)
#include "test_l10n_rounds.moc"
