/*
 * Checks how HealthMath turns a judge time, a round time and a failure count into a score, and how
 * it words the result. score takes the two times as optionals, where an empty one means unknown,
 * and returns a HealthSnapshot. reason then builds the sentence from that snapshot and a language,
 * without being given the inputs again. Below 60 points the sentence opens with a warning.
 */
#include "policies/health_math.h"

#include <QTest>

#include "support/test_registry.h"

#include <limits>

using namespace somvale;

using OptionalMs = std::optional<std::int64_t>;
// Registers the optional with Qt's meta-type system, which the test table uses to store and fetch
// its columns.
Q_DECLARE_METATYPE(OptionalMs)

class TestHealthMath : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scoresAndExplains_data()
    {
        QTest::addColumn<OptionalMs>("judgeMs");
        QTest::addColumn<OptionalMs>("roundMs");
        QTest::addColumn<qint64>("failures");
        QTest::addColumn<qint64>("score");
        QTest::addColumn<QString>("english");
        const OptionalMs none;
        const QString prefix = QStringLiteral("Better not to leave it running · ");
        // Builds the expected text without the warning. The battery part is constant, since score
        // gets no temperature. The round time does not appear in the text, so a slow round shows
        // only in the score.
        const auto line = [](const QString& judge, qint64 failures) -> QString {
            return QStringLiteral("Battery temperature unknown · Judge ") + judge + QStringLiteral(" · Failures ")
                + QString::number(failures);
        };
        QTest::newRow("nothing known") << none << none << qint64(0) << qint64(70) << line(QStringLiteral("unknown"), 0);
        QTest::newRow("fast") << OptionalMs(800) << OptionalMs(800) << qint64(0) << qint64(81) << line(QStringLiteral("800ms"), 0);
        QTest::newRow("zero latency") << OptionalMs(0) << OptionalMs(0) << qint64(0) << qint64(81) << line(QStringLiteral("0ms"), 0);
        QTest::newRow("1900") << OptionalMs(1900) << OptionalMs(1900) << qint64(0) << qint64(68) << line(QStringLiteral("1900ms"), 0);
        // The warning starts between this row and the next: 60 points go without it, 59 points get
        // it.
        QTest::newRow("2650 no prefix") << OptionalMs(2650) << OptionalMs(2650) << qint64(0) << qint64(60) << line(QStringLiteral("2650ms"), 0);
        QTest::newRow("2700 prefix") << OptionalMs(2700) << OptionalMs(2700) << qint64(0) << qint64(59) << prefix + line(QStringLiteral("2700ms"), 0);
        QTest::newRow("3000") << OptionalMs(3000) << OptionalMs(3000) << qint64(0) << qint64(56) << prefix + line(QStringLiteral("3000ms"), 0);
        QTest::newRow("5000") << OptionalMs(5000) << OptionalMs(5000) << qint64(0) << qint64(47) << prefix + line(QStringLiteral("5000ms"), 0);
        // One millisecond past 5000 lowers the score from 47 to 46. The row with 1234567 ms gets
        // the same 46, so the score has levelled off by then.
        QTest::newRow("5001 half rounds up") << OptionalMs(5001) << OptionalMs(5001) << qint64(0) << qint64(46) << prefix + line(QStringLiteral("5001ms"), 0);
        QTest::newRow("round of exactly 10 s") << OptionalMs(800) << OptionalMs(10000) << qint64(0) << qint64(81) << line(QStringLiteral("800ms"), 0);
        // The limit is exclusive: a round of 10000 ms costs nothing, one of 10001 ms takes 9
        // points, from 81 to 72. With the judge time unknown the loss is the same, from 70 to 61.
        QTest::newRow("round over 10 s") << OptionalMs(800) << OptionalMs(10001) << qint64(0) << qint64(72) << line(QStringLiteral("800ms"), 0);
        QTest::newRow("slow round without judgment") << none << OptionalMs(12000) << qint64(0) << qint64(61) << line(QStringLiteral("unknown"), 0);
        // Five failures take 18 points, from 81 to 63, and a sixth takes no more. The text still
        // reports the real count.
        QTest::newRow("five failures") << OptionalMs(800) << OptionalMs(800) << qint64(5) << qint64(63) << line(QStringLiteral("800ms"), 5);
        QTest::newRow("six failures cost no more") << OptionalMs(800) << OptionalMs(800) << qint64(6) << qint64(63) << line(QStringLiteral("800ms"), 6);
        QTest::newRow("three failures unknown") << none << none << qint64(3) << qint64(59) << prefix + line(QStringLiteral("unknown"), 3);
        // A judge time this long leaves 46 points, and nine failures take the capped 18, which
        // gives 28. The round over 10 s takes nothing further here, unlike in the rows with a fast
        // or unknown judge time.
        QTest::newRow("lowest") << OptionalMs(10000) << OptionalMs(20000) << qint64(9) << qint64(28) << prefix + line(QStringLiteral("10000ms"), 9);
        // The largest 64-bit count must reach the cap without overflowing: the score is 63, as
        // with five failures, and the text prints the number in full.
        QTest::newRow("huge failure count") << OptionalMs(800) << none << std::numeric_limits<qint64>::max() << qint64(63)
                                            << line(QStringLiteral("800ms"), std::numeric_limits<qint64>::max());
        QTest::newRow("no digit grouping") << OptionalMs(1234567) << none << qint64(0) << qint64(46) << prefix + line(QStringLiteral("1234567ms"), 0);
    }
    void scoresAndExplains()
    {
        QFETCH(OptionalMs, judgeMs);
        QFETCH(OptionalMs, roundMs);
        QFETCH(qint64, failures);
        QFETCH(qint64, score);
        QFETCH(QString, english);
        const HealthSnapshot snapshot = HealthMath::score(judgeMs, roundMs, failures);
        QCOMPARE(snapshot.score, score);
        QCOMPARE(HealthMath::reason(snapshot, AppLanguage::en), english);
    }

    // The snapshot keeps what the reason says, so one snapshot reads in either language.
    void chineseReason()
    {
        // Three failures take 11 from the 70 points that unknown times give. The score is 59, so
        // both languages must show the warning.
        const HealthSnapshot low = HealthMath::score(std::nullopt, std::nullopt, 3);
        QCOMPARE(HealthMath::reason(low, AppLanguage::zh),
                 QStringLiteral("不建议长时间开着 · 电池温度未知 · 判定 未知 · 连续失败 3"));
        QCOMPARE(HealthMath::reason(low, AppLanguage::en),
                 QStringLiteral("Better not to leave it running · Battery temperature unknown · Judge unknown · "
                                "Failures 3"));
        QCOMPARE(HealthMath::reason(HealthMath::score(800, 800, 0), AppLanguage::zh),
                 QStringLiteral("电池温度未知 · 判定 800ms · 连续失败 0"));
    }
};

SOMVALE_TEST(TestHealthMath)
#include "test_health_math.moc"
