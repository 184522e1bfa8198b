#include "cloud/image_encode.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>

using namespace somvale;

namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

QImage twoHalves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

// A JPEG whose EXIF orientation says "turn 90° clockwise to show" (value 6).
QByteArray sidewaysJpeg(const QImage& stored) {
    const QByteArray plain = encoded(stored, "jpeg");
    const QByteArray exif = QByteArray::fromHex("FFE10022"                 // APP1, length 34
                                                "457869660000"             // "Exif\0\0"
                                                "4D4D002A00000008"         // big-endian TIFF, IFD at 8
                                                "0001"                     // one entry
                                                "011200030000000100060000" // Orientation = 6
                                                "00000000");               // no next IFD
    return plain.left(2) + exif + plain.mid(2);
}

QImage decode(const QByteArray& bytes) {
    return QImage::fromData(bytes, "JPEG");
}

bool near(QRgb pixel, QRgb expected) {
    return qAbs(qRed(pixel) - qRed(expected)) < 40 && qAbs(qGreen(pixel) - qGreen(expected)) < 40 &&
           qAbs(qBlue(pixel) - qBlue(expected)) < 40;
}

} // namespace

class TestImageEncode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizes_data() {
        QTest::addColumn<QSize>("input");
        QTest::addColumn<double>("maxEdge");
        QTest::addColumn<QSize>("output"); // empty: no result
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 640.0 << QSize(640, 360);
        QTest::newRow("4032x3024") << QSize(4032, 3024) << 640.0 << QSize(640, 480);
        QTest::newRow("3000x2000 rounds down") << QSize(3000, 2000) << 640.0 << QSize(640, 426);
        QTest::newRow("1000x700") << QSize(1000, 700) << 640.0 << QSize(640, 448);
        QTest::newRow("long side exactly 640") << QSize(640, 480) << 640.0 << QSize(640, 480);
        QTest::newRow("small kept") << QSize(300, 200) << 640.0 << QSize(300, 200);
        QTest::newRow("2x2") << QSize(2, 2) << 640.0 << QSize(2, 2);
        QTest::newRow("6400x2 raised to 1 high") << QSize(6400, 2) << 640.0 << QSize(640, 1);
        QTest::newRow("1 wide") << QSize(1, 500) << 640.0 << QSize();
        QTest::newRow("1 high") << QSize(500, 1) << 640.0 << QSize();
        QTest::newRow("larger limit keeps the size") << QSize(1000, 700) << 5000.0 << QSize(1000, 700);
    }
    void sizes() {
        QFETCH(QSize, input);
        QFETCH(double, maxEdge);
        QFETCH(QSize, output);
        const auto result =
            ImageEncode::jpegForCloud(encoded(twoHalves(input.width(), input.height()), "jpeg"), maxEdge);
        if (output.isEmpty()) {
            QCOMPARE(result, std::nullopt);
            return;
        }
        QVERIFY(result);
        QVERIFY(result->startsWith("\xFF\xD8"));
        QCOMPARE(decode(*result).size(), output);
    }

    void notAnImage_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, this is no picture");
        QTest::newRow("truncated JPEG header") << QByteArray("\xFF\xD8\xFF\xE0", 4);
    }
    void notAnImage() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(ImageEncode::jpegForCloud(bytes), std::nullopt);
    }

    void sidewaysStillComesOutUprightWithoutTag() {
        const QByteArray input = sidewaysJpeg(twoHalves(200, 100)); // red left, blue right as stored
        {
            QBuffer check;
            check.setData(input);
            QImageReader reader(&check);
            QCOMPARE(reader.transformation(),
                     QImageIOHandler::TransformationRotate90); // the fixture is sound
        }
        const auto result = ImageEncode::jpegForCloud(input);
        QVERIFY(result);
        const QImage out = decode(*result);
        QCOMPARE(out.size(), QSize(100, 200));
        // Turned clockwise, the stored left half is now on top.
        QVERIFY(near(out.pixel(50, 20), qRgb(255, 0, 0)));
        QVERIFY(near(out.pixel(50, 180), qRgb(0, 0, 255)));
        QVERIFY(!result->contains("Exif"));
        QBuffer again;
        again.setData(*result);
        QImageReader reader(&again);
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
    }

    void metadataDoesNotReachTheUpload() {
        QImage source = twoHalves(1280, 720);
        source.setText(u"Description"_qs, u"home-address-52.1N"_qs);
        const QByteArray input = encoded(source, "jpeg");
        QVERIFY(input.contains("home-address-52.1N")); // the writer keeps text: the fixture carries it
        for (double maxEdge : {640.0, 2000.0}) {       // shrunk and kept at size
            const auto result = ImageEncode::jpegForCloud(input, maxEdge);
            QVERIFY(result);
            QVERIFY(!result->contains("home-address"));
            QVERIFY(decode(*result).textKeys().isEmpty());
        }
    }

    void transparencyBecomesOpaqueWhite() {
        QImage clear(40, 30, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        const auto result = ImageEncode::jpegForCloud(encoded(clear, "png"));
        QVERIFY(result);
        const QImage out = decode(*result);
        QVERIFY(!out.hasAlphaChannel());
        QVERIFY(near(out.pixel(20, 15), qRgb(255, 255, 255)));
    }
};

SOMVALE_TEST(TestImageEncode)
#include "test_image_encode.moc"
