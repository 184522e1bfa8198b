#include "image_encode.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace somvale::ImageEncode {

std::optional<QByteArray> jpegForCloud(const QByteArray& data, double maxEdge, double quality) {
    if (data.isEmpty())
        return std::nullopt;
    QBuffer input;
    input.setData(data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setAutoTransform(true); // apply the EXIF orientation to the pixels
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;

    const int w = decoded.width();
    const int h = decoded.height();
    if (w <= 1 || h <= 1)
        return std::nullopt;
    const double scale = std::min(1.0, maxEdge / static_cast<double>(std::max(w, h)));
    const int outW = std::max(1, static_cast<int>(std::floor(w * scale)));
    const int outH = std::max(1, static_cast<int>(std::floor(h * scale)));

    // Qt's smooth scaling averages the source area (better than a painter's bilinear sampling when
    // shrinking by 3 or more); the scaled copy still carries the source's text metadata, so it is
    // drawn into a fresh opaque image that has none. Transparent pixels become white.
    const QImage scaled = (outW == w && outH == h)
                              ? decoded
                              : decoded.scaled(outW, outH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage canvas(outW, outH, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(QRect(0, 0, outW, outH), scaled);
    }

    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(std::clamp(static_cast<int>(std::lround(quality * 100.0)), 0, 100));
    if (!writer.write(canvas) || out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace somvale::ImageEncode
