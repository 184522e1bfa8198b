/*
 * Runs tables of home screen states through HomeStatusTexts and compares the headline, detail,
 * result, reason, quota notice and aim preview it derives from each. A state is one plain
 * HomeStatusInput: the helpers build a quiet baseline, each case changes a few fields, and the
 * calls are static, so no controller, camera or clock is needed. Qt Test calls a method ending in
 * _data first, then runs the method of the same name once per row. Rows share nothing but
 * constants, so their order does not matter.
 */
#include "controller/home_status_texts.h"
#include "policies/snore_snapshot.h"
#include "support/test_registry.h"
#include "text/l10n.h"

#include <QTest>

using namespace somvale;
using In = HomeStatusInput;

namespace {

// 2026-03-10 05:00 UTC, in sleep day 2026-03-10.
const Moment inTheNight = Moment::fromSecondsSince1970(1773118800.0);
// Expected texts mostly come from this same source, so those rows check which text is chosen and
// with what arguments, not its wording. Rows with literal strings pin the wording as well.
const L10n en(AppLanguage::en);

// The baseline for the cases: not settling, not alarming and without a readout unless a case sets
// it. The fixed time keeps quotas dated 2026-03-10 current however late the test is run.
In english(GuardPhase phase) {
    In in;
    in.language = AppLanguage::en;
    in.phase = phase;
    in.now = inTheNight;
    in.snoreHint = en.snoreLine(SnoreSnapshot::off);
    return in;
}

// Passing std::nullopt gives a still without a vote, which is a different state from having no
// readout at all.
CaptureReadout readout(std::optional<FrameVote> vote, QString raw = {}) {
    CaptureReadout r;
    r.capturedAt = inTheNight;
    r.vote = vote;
    r.raw = std::move(raw);
    return r;
}

// The vote underneath is maskOff on purpose: a flag that is ignored would let the plain mask-off
// texts through, and the row would fail.
CaptureReadout flagged(bool aimMissed, bool localOnly, bool cloudPaused, bool unjudged) {
    CaptureReadout r = readout(FrameVote::maskOff);
    r.aimMissed = aimMissed;
    r.localOnly = localOnly;
    r.cloudPaused = cloudPaused;
    r.unjudged = unjudged;
    return r;
}

// Derives the used count so that the three numbers agree: quota(5) is 95 used of 100, and
// quota(-2) is 102 used, a limit already overrun.
GatewayQuota quota(std::int64_t remaining, std::int64_t limit = 100,
                   QString day = QStringLiteral("2026-03-10")) {
    return GatewayQuota{limit - remaining, limit, remaining, std::move(day)};
}

} // namespace

// Lets whole inputs travel as a test column, as headline_data needs. The macro has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(HomeStatusInput)

// The home screen's derived texts as tables over the published state.
class TestHomeStatusTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The settling flag alone is not enough: it shows while guarding or idle, but a stopped or
    // left night keeps its own texts even when the flag is set.
    void settle_data() {
        QTest::addColumn<GuardPhase>("phase");
        QTest::addColumn<bool>("settling");
        QTest::addColumn<bool>("shows");
        QTest::newRow("guarding, settling") << GuardPhase::guarding << true << true;
        QTest::newRow("start from idle") << GuardPhase::idle << true << true;
        QTest::newRow("start from stopped") << GuardPhase::stopped << true << false;
        QTest::newRow("start after leaving") << GuardPhase::leftForeground << true << false;
        QTest::newRow("guarding, armed") << GuardPhase::guarding << false << false;
    }

    // The mask-on readout gives the headline something else to say, and comparing each equality
    // with `shows` checks both directions: the settle texts must appear when expected and be
    // absent otherwise. QFETCH finds a column by the variable's name, so the two must stay the
    // same.
    void settle() {
        QFETCH(GuardPhase, phase);
        QFETCH(bool, settling);
        QFETCH(bool, shows);
        In in = english(phase);
        in.settling = settling;
        in.settleSecondsLeft = 42;
        in.lastReadout = readout(FrameVote::maskOn);
        QCOMPARE(HomeStatusTexts::settleShows(in), shows);
        QCOMPARE(HomeStatusTexts::headline(in) == en.settleHeadline(42), shows);
        QCOMPARE(HomeStatusTexts::detail(in) == en.settleDetail(), shows);
    }

    // Inputs are built by copying an earlier one, so precedence shows step by step: five failures
    // replace the mask-on text, and alarming, which still carries those five failures, replaces
    // the aiming advice. Changing an early input changes the rows copied from it.
    void headline_data() {
        QTest::addColumn<In>("in");
        QTest::addColumn<QString>("headline");
        In idle = english(GuardPhase::idle);
        QTest::newRow("idle") << idle << en.headline(GuardPhase::idle, false, 0, std::nullopt, false);
        In guarding = english(GuardPhase::guarding);
        QTest::newRow("no readout yet")
            << guarding << en.headline(GuardPhase::guarding, false, 0, std::nullopt, false);
        In maskOn = guarding;
        maskOn.lastReadout = readout(FrameVote::maskOn);
        QTest::newRow("mask on") << maskOn << QStringLiteral("Guard on · mask looks on");
        In failing = maskOn;
        failing.consecutiveFailures = 5;
        QTest::newRow("five failures") << failing << QStringLiteral("Aim the camera at the pillow");
        In alarming = failing;
        alarming.alarming = true;
        QTest::newRow("alarming wins") << alarming << QStringLiteral("Mask may be off");
        In aimMiss = guarding;
        aimMiss.lastReadout = flagged(true, false, false, false);
        QTest::newRow("aim miss") << aimMiss << QStringLiteral("Checking the mask");
        In unjudged = guarding;
        unjudged.lastReadout = readout(std::nullopt);
        unjudged.lastReadout->unjudged = true;
        QTest::newRow("unjudged") << unjudged << QStringLiteral("Checking the mask");
        In stopped = maskOn;
        stopped.phase = GuardPhase::stopped;
        QTest::newRow("stopped with a readout") << stopped << QStringLiteral("Stopped");
    }

    void headline() {
        QFETCH(In, in);
        QFETCH(QString, headline);
        QCOMPARE(HomeStatusTexts::headline(in), headline);
    }

    // Without a readout the reason handed on is std::nullopt and the detail mentions the first
    // still. Once a readout exists, its cloud reason takes that place, and the alarm flag is
    // passed along with it.
    void detailPassesTheReason() {
        In in = english(GuardPhase::guarding);
        in.fillMode = FillLightMode::rearAmbient;
        in.torchHardwareOn = true;
        in.snoreHint = QStringLiteral("Snore cue off");
        QCOMPARE(HomeStatusTexts::detail(in),
                 en.detail(GuardPhase::guarding, FillLightMode::rearAmbient, true, 8, false, std::nullopt,
                           QStringLiteral("Snore cue off")));
        QVERIFY(HomeStatusTexts::detail(in).contains(en.takingFirst()));
        in.lastReadout = readout(FrameVote::noPerson);
        in.alarming = true;
        QCOMPARE(HomeStatusTexts::detail(in),
                 en.detail(GuardPhase::guarding, FillLightMode::rearAmbient, true, 8, true,
                           en.cloudReason(FrameVote::noPerson, {}), QStringLiteral("Snore cue off")));
    }

    // An aim miss wins over the other three flags and the alarm, which is why its row sets them
    // all. In the local-only and paused rows an alarm changes the result but leaves the reason
    // alone.
    void resultAndReason_data() {
        QTest::addColumn<std::optional<CaptureReadout>>("readout");
        QTest::addColumn<bool>("alarming");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("reason");
        using R = std::optional<CaptureReadout>;
        QTest::newRow("no readout") << R() << false << QString() << QString();
        QTest::newRow("aim miss") << R(flagged(true, true, true, true)) << true << en.aimSoftResult()
                                  << en.aimSoftHint();
        QTest::newRow("local only") << R(flagged(false, true, false, false)) << false << en.localOnlyResult()
                                    << en.resumeExhausted();
        QTest::newRow("local only, alarming")
            << R(flagged(false, true, false, false)) << true << en.resultLabel(FrameVote::maskOff, true)
            << en.resumeExhausted();
        QTest::newRow("paused") << R(flagged(false, false, true, false)) << false << en.pausedResult()
                                << en.pausedReason();
        // Here the alarm is recorded on the still itself while the screen's own alarming flag
        // stays false; either one is enough to replace the paused result.
        CaptureReadout pausedAlarm = flagged(false, false, true, false);
        pausedAlarm.alarmed = true;
        QTest::newRow("paused, this still alarmed")
            << R(pausedAlarm) << false << en.resultLabel(FrameVote::maskOff, true) << en.pausedReason();
        QTest::newRow("unjudged") << R(flagged(false, false, false, true)) << false << en.unjudged()
                                  << en.noKeyReason();
        QTest::newRow("mask on") << R(readout(FrameVote::maskOn)) << false << QStringLiteral("Mask on")
                                 << QStringLiteral("Cloud: mask on");
        // The two texts may disagree: the result follows the alarm, while the reason keeps
        // reporting what this still's vote was.
        QTest::newRow("mask on while alarming")
            << R(readout(FrameVote::maskOn)) << true << QStringLiteral("Mask off")
            << QStringLiteral("Cloud: mask on");
        // A missing vote is treated as uncertain, and the raw answer is handed on with its spaces
        // untouched.
        QTest::newRow("no vote reads uncertain")
            << R(readout(std::nullopt, QStringLiteral(" blurry "))) << false << QStringLiteral("Uncertain")
            << en.cloudReason(FrameVote::uncertain, QStringLiteral(" blurry "));
    }

    void resultAndReason() {
        QFETCH(std::optional<CaptureReadout>, readout);
        QFETCH(bool, alarming);
        QFETCH(QString, result);
        QFETCH(QString, reason);
        In in = english(GuardPhase::guarding);
        in.lastReadout = readout;
        in.alarming = alarming;
        QCOMPARE(HomeStatusTexts::displayResult(in), result);
        QCOMPARE(HomeStatusTexts::displayReason(in), reason);
    }

    // The order is: used up today, then capped, then low, then no notice. With 5 of 100 left the
    // low notice shows, with 6 it does not; with 0 or fewer left the used-up notice wins even over
    // the cap.
    void quotaLine_data() {
        QTest::addColumn<std::optional<GatewayQuota>>("held");
        QTest::addColumn<bool>("capped");
        QTest::addColumn<QString>("line"); // empty: no notice
        using Q = std::optional<GatewayQuota>;
        QTest::newRow("none") << Q() << false << QString();
        QTest::newRow("used up") << Q(quota(0)) << false << en.gatewayQuotaSoftEmpty(quota(0));
        QTest::newRow("used up wins over the cap")
            << Q(quota(-2)) << true << en.gatewayQuotaSoftEmpty(quota(-2));
        QTest::newRow("capped without numbers") << Q() << true << en.gatewayQuotaSoftUnknown();
        QTest::newRow("capped wins over low") << Q(quota(5)) << true << en.gatewayQuotaSoftUnknown();
        QTest::newRow("5 of 100 is low") << Q(quota(5)) << false << en.gatewayQuotaLow(quota(5));
        QTest::newRow("6 of 100 is not") << Q(quota(6)) << false << QString();
        // Built by hand because the helper would give a used count of -1 here. One remaining keeps
        // the row away from the used-up case, so only the zero limit can silence the notice.
        QTest::newRow("limit 0 never low")
            << Q(GatewayQuota{0, 0, 1, QStringLiteral("2026-03-10")}) << false << QString();
        // A count from an earlier sleep day says nothing about today, so it is dropped; the cap
        // flag still counts and then gives the notice without numbers.
        QTest::newRow("used up yesterday")
            << Q(quota(0, 100, QStringLiteral("2026-03-09"))) << false << QString();
        QTest::newRow("yesterday's, capped today")
            << Q(quota(0, 100, QStringLiteral("2026-03-09"))) << true << en.gatewayQuotaSoftUnknown();
        QTest::newRow("no day named counts as today")
            << Q(quota(1, 100, QString())) << false << en.gatewayQuotaLow(quota(1, 100, QString()));
    }

    // The first comparison cannot tell a missing notice from an empty one, since both become an
    // empty string. The second requires that no notice is really std::nullopt.
    void quotaLine() {
        QFETCH(std::optional<GatewayQuota>, held);
        QFETCH(bool, capped);
        QFETCH(QString, line);
        In in = english(GuardPhase::guarding);
        in.gatewayQuota = held;
        in.relayClassifyCapped = capped;
        const auto shown = HomeStatusTexts::gatewayQuotaLine(in);
        QCOMPARE(shown.value_or(QString()), line);
        QCOMPARE(shown.has_value(), !line.isEmpty());
    }

    // The later moment is 82800 seconds, or 23 hours, after inTheNight and lies exactly on the
    // boundary, so the quota must already be gone at that instant and not just after it.
    void quotaForToday() {
        const auto today = quota(3);
        QCOMPARE(HomeStatusTexts::quotaForToday(today, inTheNight), std::optional(today));
        // 04:00 UTC is noon in Shanghai: the next sleep day begins.
        QCOMPARE(HomeStatusTexts::quotaForToday(today, Moment::fromSecondsSince1970(1773201600.0)),
                 std::nullopt);
        QCOMPARE(HomeStatusTexts::quotaForToday(std::nullopt, inTheNight), std::nullopt);
    }

    // A live camera is required in every case. Given that, settling shows the preview even with
    // its switch off, while the switch alone works when idle or stopped but not while guarding.
    void aimPreview_data() {
        QTest::addColumn<bool>("cameraLive");
        QTest::addColumn<bool>("settling");
        QTest::addColumn<GuardPhase>("phase");
        QTest::addColumn<bool>("previewOn");
        QTest::addColumn<bool>("shows");
        QTest::newRow("settle minute") << true << true << GuardPhase::guarding << false << true;
        QTest::newRow("night after the minute") << true << false << GuardPhase::guarding << true << false;
        QTest::newRow("preview outside a night") << true << false << GuardPhase::idle << true << true;
        QTest::newRow("preview after a stop") << true << false << GuardPhase::stopped << true << true;
        QTest::newRow("camera live, preview closed") << true << false << GuardPhase::idle << false << false;
        QTest::newRow("camera off, preview open") << false << false << GuardPhase::idle << true << false;
        QTest::newRow("camera off, settling") << false << true << GuardPhase::guarding << true << false;
    }

    void aimPreview() {
        QFETCH(bool, cameraLive);
        QFETCH(bool, settling);
        QFETCH(GuardPhase, phase);
        QFETCH(bool, previewOn);
        QFETCH(bool, shows);
        In in = english(phase);
        in.cameraLive = cameraLive;
        in.settling = settling;
        in.aimPreviewOn = previewOn;
        QCOMPARE(HomeStatusTexts::showsAimPreview(in), shows);
    }

    // The language is read from the input on each call. A literal is compared because `en` holds
    // only the English texts.
    void followsTheLanguage() {
        In in = english(GuardPhase::idle);
        in.language = AppLanguage::zh;
        QCOMPARE(HomeStatusTexts::headline(in), QStringLiteral("还没开始"));
    }
};

// The class uses Q_OBJECT inside a source file, so the moc output has to be included below it;
// without that include its meta-object code would be missing at link time.
SOMVALE_TEST(TestHomeStatusTexts)
#include "test_home_status_texts.moc"
