#include "screens/window_fit.h"
#include "support/test_registry.h"

#include <QTest>

using namespace somvale;

// The window's first size against the free area of the screen it opens on (logical pixels: a scale
// factor of 2 halves the screen's size).
class TestWindowFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstSize_data() {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("first");
        QTest::newRow("1920x1080 with a panel") << QSize(1920, 1048) << QSize(430, 900);
        QTest::newRow("1366x768 laptop with a panel") << QSize(1366, 736) << QSize(430, 688);
        QTest::newRow("1280x720 without a panel") << QSize(1280, 720) << QSize(430, 672);
        QTest::newRow("scale 2 on 1920x1080") << QSize(960, 508) << QSize(430, 460);
        QTest::newRow("just room for the preferred size") << QSize(446, 948) << QSize(430, 900);
        QTest::newRow("narrow screen") << QSize(360, 700) << QSize(344, 652);
        // Below the least size that still shows the dock and the alarm bar whole, that size wins.
        QTest::newRow("tiny screen") << QSize(300, 400) << QSize(320, 440);
        QTest::newRow("no screen size known") << QSize(0, 0) << QSize(320, 440);
    }
    void firstSize() {
        QFETCH(QSize, available);
        QFETCH(QSize, first);
        QCOMPARE(WindowFit::firstSize(available), first);
    }

    // The window opens whole on every screen that has room for the least size.
    void firstSizeFitsTheScreenWithItsFrame() {
        const QSize least = WindowFit::minimumSize();
        for (int width = least.width() + 16; width <= 2000; width += 37) {
            for (int height = least.height() + 48; height <= 1400; height += 41) {
                const QSize first = WindowFit::firstSize({width, height});
                QVERIFY(first.width() + WindowFit::frameAllowance.width() <= width);
                QVERIFY(first.height() + WindowFit::frameAllowance.height() <= height);
                QVERIFY(first.width() >= least.width() && first.height() >= least.height());
                QVERIFY(first.width() <= 430 && first.height() <= 900);
            }
        }
    }
};

SOMVALE_TEST(TestWindowFit)
#include "test_window_fit.moc"
