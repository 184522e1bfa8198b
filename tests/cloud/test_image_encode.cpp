#include "cloud/image_encode.h"
#include "support/test_registry.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include <turbojpeg.h>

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

// The same JPEG with another size written in its frame header: a few hundred bytes that declare a
// huge picture (the decoder fills the missing data with grey).
QByteArray declaringSize(QByteArray jpeg, int width, int height) {
    const qsizetype frame = jpeg.indexOf(QByteArray::fromHex("FFC0"));
    if (frame < 0)
        return {};
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    return jpeg;
}

// The same JPEG with an EXIF orientation tag of `value` (1…8).
QByteArray orientedJpeg(const QImage& stored, int value) {
    const QByteArray plain = encoded(stored, "jpeg");
    QByteArray exif = QByteArray::fromHex("FFE10022457869660000" // APP1, length 34, "Exif\0\0"
                                          "4D4D002A000000080001" // big-endian TIFF, IFD at 8, one entry
                                          "01120003000000010000000000000000");
    exif[29] = char(value); // the Orientation entry's value
    return plain.left(2) + exif + plain.mid(2);
}

// A picture of four coloured quarters, which shows every turn and mirror.
QImage quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    const int w = width / 2;
    const int h = height / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, QColor(255, 0, 0));
    painter.fillRect(w, 0, width - w, h, QColor(0, 0, 255));
    painter.fillRect(0, h, w, height - h, QColor(0, 200, 0));
    painter.fillRect(w, h, width - w, height - h, QColor(255, 255, 0));
    return image;
}

// A CMYK JPEG of the image, as some editors write them.
QByteArray cmykJpeg(const QImage& image) {
    std::vector<unsigned char> cmyk;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = QColor(image.pixel(x, y)).toCmyk();
            // Adobe's CMYK JPEGs store the inverted components, as Qt's reader expects.
            for (const int part : {colour.cyan(), colour.magenta(), colour.yellow(), colour.black()})
                cmyk.push_back(static_cast<unsigned char>(255 - part));
        }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(encoder, cmyk.data(), image.width(), 0, image.height(), TJPF_CMYK, &jpeg,
                                   &size, TJSAMP_444, 90, 0);
    QByteArray bytes =
        status == 0 ? QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size)) : QByteArray();
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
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
        QTest::newRow("just over the limit") << QSize(641, 481) << 640.0 << QSize(640, 480);
        QTest::newRow("portrait 1080x1920") << QSize(1080, 1920) << 640.0 << QSize(360, 640);
        QTest::newRow("odd sides") << QSize(1999, 1333) << 640.0 << QSize(640, 426);
        QTest::newRow("eighth of the size exactly") << QSize(5120, 3840) << 640.0 << QSize(640, 480);
        QTest::newRow("very wide, thin") << QSize(4000, 9) << 640.0 << QSize(640, 1);
        QTest::newRow("small limit") << QSize(1920, 1080) << 100.0 << QSize(100, 56);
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

    // Scaled while decoding, the still keeps its picture: red on the left, blue on the right.
    void shrunkStillKeepsItsPicture_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("JPEG") << QByteArray("jpeg");
        QTest::newRow("PNG") << QByteArray("png");
    }
    void shrunkStillKeepsItsPicture() {
        QFETCH(QByteArray, format);
        const auto result = ImageEncode::jpegForCloud(encoded(twoHalves(1920, 1080), format.constData()));
        QVERIFY(result);
        const QImage out = decode(*result);
        QCOMPARE(out.size(), QSize(640, 360));
        QVERIFY(near(out.pixel(100, 180), qRgb(255, 0, 0)));
        QVERIFY(near(out.pixel(540, 180), qRgb(0, 0, 255)));
    }

    // A few hundred bytes that declare 5790 x 5790 pixels are decoded straight at the upload's size:
    // under a decoder allocation limit far below the full picture's 128 MiB the re-encode still works.
    void hugeDeclaredSizeIsDecodedSmall() {
        const QByteArray small = declaringSize(encoded(twoHalves(16, 16), "jpeg"), 5790, 5790);
        QVERIFY(small.size() < 2000);
        {
            QBuffer check;
            check.setData(small);
            QImageReader reader(&check);
            QCOMPARE(reader.size(), QSize(5790, 5790)); // the fixture is sound
        }
        const int limit = QImageReader::allocationLimit();
        const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
        QImageReader::setAllocationLimit(8);
        const auto result = ImageEncode::jpegForCloud(small);
        QVERIFY(result);
        QCOMPARE(decode(*result).size(), QSize(640, 640));
        // A sideways still of that size is turned and shrunk alike.
        const auto sideways =
            ImageEncode::jpegForCloud(declaringSize(sidewaysJpeg(twoHalves(16, 16)), 5790, 2895));
        QVERIFY(sideways);
        QCOMPARE(decode(*sideways).size(), QSize(320, 640));
    }

    // Every EXIF orientation comes out as Qt's reader shows the still, whether the still is decoded
    // at a fine scale (1920 x 1080 at 3/8, 1000 x 700 at 6/8), at a quarter or at full size.
    void everyOrientationComesOutUpright_data() {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        for (const QSize stored : {QSize(1920, 1080), QSize(1000, 700), QSize(2560, 1440), QSize(300, 200)})
            for (int orientation = 1; orientation <= 8; ++orientation)
                QTest::addRow("%dx%d, orientation %d", stored.width(), stored.height(), orientation)
                    << stored << orientation;
    }
    void everyOrientationComesOutUpright() {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        const QByteArray input = orientedJpeg(quarters(stored.width(), stored.height()), orientation);
        QBuffer check;
        check.setData(input);
        QImageReader reader(&check);
        reader.setAutoTransform(true);
        const QImage shown = reader.read();
        QCOMPARE(shown.size(), orientation >= 5 ? stored.transposed() : stored); // the fixture is sound

        const auto result = ImageEncode::jpegForCloud(input);
        QVERIFY(result);
        QVERIFY(!result->contains("Exif"));
        const QImage out = decode(*result);
        const double scale = std::min(1.0, 640.0 / std::max(shown.width(), shown.height()));
        QCOMPARE(out.size(), QSize(int(shown.width() * scale), int(shown.height() * scale)));
        for (const QPointF at :
             {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
            const QRgb expected = shown.pixel(int(at.x() * shown.width()), int(at.y() * shown.height()));
            const QRgb pixel = out.pixel(int(at.x() * out.width()), int(at.y() * out.height()));
            QVERIFY2(near(pixel, expected), qPrintable(QString::number(pixel, 16)));
        }
    }

    // JPEGs that the fast path does not take (grey, CMYK) are decoded by Qt's reader as before.
    void otherJpegKindsAreReencoded_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");
        QImage grey(1920, 1080, QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y)
            memset(grey.scanLine(y), 40, size_t(grey.width() / 2)),
                memset(grey.scanLine(y) + grey.width() / 2, 220, size_t(grey.width() - grey.width() / 2));
        QTest::newRow("grey") << encoded(grey, "jpeg") << qRgb(40, 40, 40) << qRgb(220, 220, 220);
        const QByteArray cmyk = cmykJpeg(twoHalves(1920, 1080));
        QTest::newRow("CMYK") << cmyk << qRgb(255, 0, 0) << qRgb(0, 0, 255);
    }
    void otherJpegKindsAreReencoded() {
        QFETCH(QByteArray, input);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        QVERIFY(!input.isEmpty());
        QVERIFY(near(decode(input).pixel(100, 540), left)); // the fixture is sound
        const auto result = ImageEncode::jpegForCloud(input);
        QVERIFY(result);
        const QImage out = decode(*result);
        QCOMPARE(out.size(), QSize(640, 360));
        QVERIFY(near(out.pixel(100, 180), left));
        QVERIFY(near(out.pixel(540, 180), right));
    }

    // A stream cut short keeps its decoded part; the rest comes out grey, as Qt's reader gives it.
    void truncatedStillKeepsItsStart() {
        const QByteArray whole = encoded(quarters(1920, 1080), "jpeg");
        const auto result = ImageEncode::jpegForCloud(whole.left(whole.size() / 3));
        QVERIFY(result);
        const QImage out = decode(*result);
        QCOMPARE(out.size(), QSize(640, 360));
        QVERIFY(near(out.pixel(100, 40), qRgb(255, 0, 0)));
        QVERIFY(near(out.pixel(320, 330), qRgb(128, 128, 128)));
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

        // Turned and shrunk: stored 1280 x 640 shows as 640 x 1280 and leaves as 320 x 640.
        const auto shrunk = ImageEncode::jpegForCloud(sidewaysJpeg(twoHalves(1280, 640)));
        QVERIFY(shrunk);
        const QImage small = decode(*shrunk);
        QCOMPARE(small.size(), QSize(320, 640));
        QVERIFY(near(small.pixel(160, 60), qRgb(255, 0, 0)));
        QVERIFY(near(small.pixel(160, 580), qRgb(0, 0, 255)));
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
