/*
 * Turns the latest round's timings and the failure count into a score, then words that score on
 * request. score blends a latency part and a reliability part and stores the inputs the text
 * needs; reason works from that snapshot alone and recomputes nothing.
 */
#include "health_math.h"

#include "core/saturating.h"

#include <algorithm>
#include <cmath>

namespace somvale::HealthMath {

namespace {

double lerp(double x, double x0, double x1, double y0, double y1)
{
    // An empty interval would divide by zero below.
    if (x0 == x1)
        return y0;
    // 1900 ms between 800 and 3000 is halfway, so 100 to 30 gives 65.
    return y0 + (y1 - y0) * ((x - x0) / (x1 - x0));
}

double latencyScore(std::optional<std::int64_t> captureToJudgeMs, std::optional<std::int64_t> roundMs)
{
    double base = 70;
    if (captureToJudgeMs) {
        const std::int64_t ms = *captureToJudgeMs;
        const double x = static_cast<double>(ms);
        if (ms <= 800)
            base = 100;
        else if (ms <= 3000)
            base = lerp(x, 800, 3000, 100, 30);
        else if (ms <= 5000)
            base = lerp(x, 3000, 5000, 30, 5);
        else
            base = 0;
    }
    // A round of exactly 10 s costs nothing.
    if (roundMs && *roundMs > 10000)
        base = std::max(0.0, base - 25);
    return base;
}

} // namespace

HealthSnapshot score(std::optional<std::int64_t> captureToJudgeMs, std::optional<std::int64_t> roundMs,
                     std::int64_t consecutiveFailures)
{
    const double latency = latencyScore(captureToJudgeMs, roundMs);
    // In doubles, so a huge failure count cannot overflow.
    const double reliability = std::max(0.0, 70 - std::min(60.0, 12.0 * static_cast<double>(consecutiveFailures)));
    // Latency 100 without failures gives 24.5 + 35 + 21 = 80.5, so 81 is the top for failure
    // counts from zero up. Latency 0 with five or more failures gives 24.5 + 0 + 3 = 27.5, so 28
    // is the bottom.
    const double raw = (24.5 + 0.35 * latency) + 0.3 * reliability;
    // std::round rounds halves away from zero (45.5 → 46).
    const std::int64_t value = std::clamp<std::int64_t>(saturatingRoundedInt64(raw), 0, 100);
    // roundMs is not kept: a slow round lowers the score but does not show in the text.
    return HealthSnapshot{value, captureToJudgeMs, consecutiveFailures};
}

QString reason(const HealthSnapshot& snapshot, AppLanguage language)
{
    const bool zh = language == AppLanguage::zh;
    const std::int64_t value = snapshot.score;
    QString judge;
    if (snapshot.captureToJudgeMs)
        judge = QString::number(*snapshot.captureToJudgeMs) + QStringLiteral("ms");
    else
        judge = zh ? QStringLiteral("未知") : QStringLiteral("unknown");
    const QString failures = QString::number(snapshot.consecutiveFailures);
    QString reason;
    if (zh) {
        // With unknown latency, two failures score 63 and bring no warning; three score 59 and do.
        if (value <= 59)
            reason = QStringLiteral("不建议长时间开着 · ");
        reason += QStringLiteral("电池温度未知 · 判定 ") + judge + QStringLiteral(" · 连续失败 ") + failures;
    } else {
        if (value <= 59)
            reason = QStringLiteral("Better not to leave it running · ");
        reason += QStringLiteral("Battery temperature unknown · Judge ") + judge + QStringLiteral(" · Failures ")
            + failures;
    }
    return reason;
}

} // namespace somvale::HealthMath
