#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace somvale::test {

// The JPEG bytes of an image, as a camera or a file would hand them over.
inline QByteArray jpegBytes(const QImage& image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// A JPEG of one flat colour.
inline QByteArray solidJpeg(int width, int height, QColor colour = QColor(120, 60, 30))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return jpegBytes(image);
}

} // namespace somvale::test
