/*
 * Checks that TorchLevel::clamp brings a level into 0.01 to 1.0 and that the float overload gives
 * the double result narrowed.
 */
#include "policies/torch_level.h"

#include <QTest>

#include "support/test_registry.h"

#include <cmath>

using namespace somvale;

class TestTorchLevel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clampsIntoRange_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("expected");
        QTest::newRow("zero") << 0.0 << 0.01;
        QTest::newRow("below minimum") << 0.005 << 0.01;
        QTest::newRow("negative") << -3.0 << 0.01;
        QTest::newRow("inside") << 0.5 << 0.5;
        QTest::newRow("minimum itself") << 0.01 << 0.01;
        QTest::newRow("full") << 1.0 << 1.0;
        QTest::newRow("above full") << 1.5 << 1.0;
        // HUGE_VAL is positive infinity and stays infinite when narrowed, so both overloads meet
        // it.
        QTest::newRow("infinite") << HUGE_VAL << 1.0;
        // Comparisons with NaN are false, so a plain chain of min and max could let it through; it
        // must come out as the minimum.
        QTest::newRow("nan lights the least") << std::nan("") << 0.01;
    }
    void clampsIntoRange()
    {
        QFETCH(double, level);
        QFETCH(double, expected);
        QCOMPARE(TorchLevel::clamp(level), expected);
        // The float overload agrees, narrowed.
        QCOMPARE(TorchLevel::clamp(static_cast<float>(level)), static_cast<float>(expected));
    }

    void floatNearestMinimumIsKept()
    {
        // 0.01f lies just below 0.01 once widened; the clamp lifts it to 0.01, which narrows back to the same float.
        const float f = 0.01f;
        QCOMPARE(TorchLevel::clamp(f), f);
        // The next float toward zero, so the smallest possible step under the minimum is lifted
        // too.
        const float below = std::nextafter(f, 0.0f);
        QCOMPARE(TorchLevel::clamp(below), f);
        QCOMPARE(TorchLevel::suggested, 0.02);
    }
};

SOMVALE_TEST(TestTorchLevel)
#include "test_torch_level.moc"
