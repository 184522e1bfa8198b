/*
 * Pins the brightness statistics of a still: mean, variance and edge of a centre window, and a
 * signature of 16 cell means. They are taken after the still is drawn into a 48 × 48 square, so
 * patterns of that size give exact pixel positions, while other sizes test the scaling. Each data
 * function feeds the test of the same name; the last two tests cover random pixels and images with
 * nothing to read.
 */
#include "policies/aim_image_stats.h"

#include "aim_test_images.h"
#include "support/test_registry.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace somvale;
using namespace somvale::test;

namespace {

// A NaN difference fails the <= test, so a NaN statistic does not count as near.
bool near(float actual, float expected, float tolerance = 1e-5f) {
    return std::fabs(actual - expected) <= tolerance;
}

// The weights add up to 1, so a grey keeps its own level: 128 gives 128 / 255, about 0.502.
float lumaOf(QColor c) {
    return (0.299f * static_cast<float>(c.red()) + 0.587f * static_cast<float>(c.green()) +
            0.114f * static_cast<float>(c.blue())) /
           255.0f;
}

// A 48 × 48 image (drawn without scaling) whose pixel (x, y) is white where `white` says so.
template <typename Predicate> QImage pattern48(Predicate white) {
    QImage image(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            image.setPixel(x, y, white(x, y) ? 0xffffffffu : 0xff000000u);
    return image;
}

// Expected signature with 1 in the listed cells and 0 elsewhere; indices must be 0 to 15. Cells
// are 12 × 12 pixels, counted along the rows: 4 * (y / 12) + x / 12, so 5, 6, 9 and 10 are the
// middle four.
QList<float> cells(std::initializer_list<int> whiteCells) {
    QList<float> values(16, 0.0f);
    for (const int cell : whiteCells)
        values[cell] = 1.0f;
    return values;
}

} // namespace

class TestAimImageStats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Uniform stills of any size: the centre and every cell read the colour's luma.
    void uniformStill_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<float>("luma");
        QTest::newRow("black") << filledImage({640, 480}, Qt::black) << 0.0f;
        QTest::newRow("white") << filledImage({640, 480}, Qt::white) << 1.0f;
        QTest::newRow("mid grey") << filledImage({640, 480}, QColor(128, 128, 128))
                                  << lumaOf(QColor(128, 128, 128));
        QTest::newRow("red") << filledImage({480, 640}, Qt::red) << 0.299f;
        // This still and the 1 × 1 one below are smaller than the square and must be enlarged to
        // cover it; a bare strip would pull some cells towards black.
        QTest::newRow("green") << filledImage({33, 17}, Qt::green) << 0.587f;
        QTest::newRow("blue") << filledImage({1, 1}, Qt::blue) << 0.114f;
        QTest::newRow("grey decoded from JPEG")
            << jpegRoundTrip(filledImage({640, 480}, QColor(128, 128, 128))) << lumaOf(QColor(128, 128, 128));
        QTest::newRow("grayscale format")
            << filledImage({64, 64}, QColor(51, 51, 51), QImage::Format_Grayscale8) << 0.2f;
        // Transparency is drawn over nothing: a transparent still is black, a half-transparent
        // white one mid grey.
        QTest::newRow("transparent") << filledImage({64, 64}, QColor(255, 255, 255, 0), QImage::Format_ARGB32)
                                     << 0.0f;
        QTest::newRow("half transparent white")
            << filledImage({64, 64}, QColor(255, 255, 255, 128), QImage::Format_ARGB32) << 128.0f / 255.0f;
    }
    void uniformStill() {
        QFETCH(QImage, image);
        QFETCH(float, luma);
        const AimImageStats::CenterStats stats = AimImageStats::center(image);
        // One 8-bit step is 1 / 255, about 0.0039, so 0.005 allows for a level rounded by one.
        QVERIFY2(near(stats.mean, luma, 0.005f), qPrintable(QString::number(stats.mean)));
        // Variance and edge keep the tight default tolerance, because scaling must not add a
        // border or texture to a flat still.
        QVERIFY(near(stats.variance, 0.0f));
        QVERIFY(near(stats.edge, 0.0f));
        const QList<float> signature = AimImageStats::signature(image);
        QCOMPARE(signature.size(), 16);
        for (const float value : signature)
            QVERIFY2(near(value, luma, 0.005f), qPrintable(QString::number(value)));
    }

    // 48 × 48 patterns, drawn one to one, pin the centre window, the edge direction and the cells.
    void pattern_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<float>("mean");
        QTest::addColumn<float>("variance");
        QTest::addColumn<float>("edge");
        QTest::addColumn<QList<float>>("signature");

        const QList<float> halves{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                  0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
        // Half the pixels are 0 and half are 1, each 0.5 away from the mean, so the variance is
        // 0.5 * 0.5 = 0.25. Each step to the next pixel in a row is 1, which gives edge 1.
        QTest::newRow("vertical stripes: every step is an edge")
            << pattern48([](int x, int) { return x % 2 == 0; }) << 0.5f << 0.25f << 1.0f << halves;
        // Neighbours within a row are equal here, so the edge is 0 although the rows alternate.
        QTest::newRow("horizontal stripes: vertical steps are not measured")
            << pattern48([](int, int y) { return y % 2 == 0; }) << 0.5f << 0.25f << 0.0f << halves;
        // The window spans 12 to 35 both ways, 24 × 24 pixels. Edge 0 shows that the steps from 11
        // to 12 and from 35 to 36 are left out: both pixels of a pair must lie inside.
        QTest::newRow("white centre window")
            << pattern48([](int x, int y) { return x >= 12 && x <= 35 && y >= 12 && y <= 35; }) << 1.0f
            << 0.0f << 0.0f << cells({5, 6, 9, 10});
        // A window one pixel larger on any side would take in black here. A corner cell loses a
        // row and a column, 12 + 12 - 1 = 23 of its 144 pixels, leaving 121; a side cell loses 12,
        // leaving 132; the middle four lose none.
        QTest::newRow("dark frame just outside the window")
            << pattern48([](int x, int y) { return x != 11 && x != 36 && y != 11 && y != 36; }) << 1.0f
            << 0.0f << 0.0f
            << QList<float>{121 / 144.f, 132 / 144.f, 132 / 144.f, 121 / 144.f, 132 / 144.f, 1.0f,
                            1.0f,        132 / 144.f, 132 / 144.f, 1.0f,        1.0f,        132 / 144.f,
                            121 / 144.f, 132 / 144.f, 132 / 144.f, 121 / 144.f};
        QTest::newRow("top-left cell first, bottom-right last")
            << pattern48([](int x, int y) { return (x < 12 && y < 12) || (x >= 36 && y >= 36); }) << 0.0f
            << 0.0f << 0.0f << cells({0, 15});
        // Cells 0 and 15 stay put if rows and columns are swapped, but cell 3 would become 12, so
        // this row is the one that fixes the order.
        QTest::newRow("top-right cell is value 3")
            << pattern48([](int x, int y) { return x >= 36 && y < 12; }) << 0.0f << 0.0f << 0.0f
            << cells({3});
    }
    void pattern() {
        QFETCH(QImage, image);
        QFETCH(float, mean);
        QFETCH(float, variance);
        QFETCH(float, edge);
        QFETCH(QList<float>, signature);
        const AimImageStats::CenterStats stats = AimImageStats::center(image);
        QVERIFY2(near(stats.mean, mean), qPrintable(QString::number(stats.mean)));
        QVERIFY2(near(stats.variance, variance), qPrintable(QString::number(stats.variance)));
        QVERIFY2(near(stats.edge, edge), qPrintable(QString::number(stats.edge)));
        const QList<float> actual = AimImageStats::signature(image);
        // QCOMPARE leaves the function on failure, so the loop below cannot index past the end of
        // a short list.
        QCOMPARE(actual.size(), 16);
        for (int i = 0; i < 16; ++i)
            QVERIFY2(near(actual[i], signature[i]),
                     qPrintable(QStringLiteral("cell %1: %2").arg(i).arg(actual[i])));
    }

    // The whole still is squeezed into the square: halves stay halves whatever the aspect ratio.
    void squeezedWithoutKeepingAspect_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("leftHalf"); // else the top half is white
        QTest::addColumn<QList<float>>("signature");
        // The colour change at 320 of 640 falls on column 24 of 48, a cell border, so the cells
        // are pure 0 or 1 even at the tight tolerance.
        QTest::newRow("wide, left half white")
            << QSize(640, 480) << true << cells({0, 1, 4, 5, 8, 9, 12, 13});
        QTest::newRow("tall, left half white")
            << QSize(480, 640) << true << cells({0, 1, 4, 5, 8, 9, 12, 13});
        QTest::newRow("wide, top half white") << QSize(640, 480) << false << cells({0, 1, 2, 3, 4, 5, 6, 7});
        // Shrinks by 20 across but only by 2 down. Keeping the aspect ratio would leave a strip
        // about 5 rows high.
        QTest::newRow("very wide, top half white")
            << QSize(960, 96) << false << cells({0, 1, 2, 3, 4, 5, 6, 7});
    }
    void squeezedWithoutKeepingAspect() {
        QFETCH(QSize, size);
        QFETCH(bool, leftHalf);
        QFETCH(QList<float>, signature);
        QImage image = filledImage(size, Qt::black);
        // The temporary painter is destroyed at the end of this statement, so painting has ended
        // before the image is read.
        QPainter(&image).fillRect(leftHalf ? QRect(0, 0, size.width() / 2, size.height())
                                           : QRect(0, 0, size.width(), size.height() / 2),
                                  Qt::white);
        const QList<float> actual = AimImageStats::signature(image);
        QCOMPARE(actual.size(), 16);
        for (int i = 0; i < 16; ++i)
            QVERIFY2(near(actual[i], signature[i]),
                     qPrintable(QStringLiteral("cell %1: %2").arg(i).arg(actual[i])));
    }

    void noisyStillsStayInRange() {
        // The fixed seed repeats the same pixels in each run; the second still continues the
        // sequence, so it has different noise.
        QRandomGenerator random(7);
        for (const QSize size : {QSize(640, 480), QSize(480, 640)}) {
            QImage image(size, QImage::Format_RGB32);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    image.setPixel(x, y, 0xff000000u | (random.generate() & 0xffffffu));
            const QList<float> signature = AimImageStats::signature(image);
            QCOMPARE(signature.size(), 16);
            // Rounding in the sums must not carry a value past 0 or 1.
            for (const float value : signature)
                QVERIFY(value >= 0.0f && value <= 1.0f);
            const AimImageStats::CenterStats stats = AimImageStats::center(image);
            for (const float value : {stats.mean, stats.variance, stats.edge})
                QVERIFY(value >= 0.0f && value <= 1.0f);
        }
    }

    void unreadableImage() {
        // With no pixels to average, the centre falls back to default statistics and the signature
        // is empty, which keeps it apart from the 16 zeros of a black still.
        QCOMPARE(AimImageStats::center(QImage()), AimImageStats::CenterStats());
        QVERIFY(AimImageStats::signature(QImage()).isEmpty());
        // A QImage with a side of 0 is null even when the other side is not, so there is nothing
        // to render.
        QVERIFY(!AimImageStats::render(QImage(0, 10, QImage::Format_RGB32)).has_value());
    }
};

SOMVALE_TEST(TestAimImageStats)
#include "test_aim_image_stats.moc"
