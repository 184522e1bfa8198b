#include "image_encode.h"

#include "image_encode_turbo.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace somvale::ImageEncode {

namespace {

// The output size for an upright picture of w x h: the longer side at most maxEdge, each side rounded
// down and at least 1. Nothing when a side is 1 pixel or less.
std::optional<QSize> outputSize(int w, int h, double maxEdge) {
    if (w <= 1 || h <= 1)
        return std::nullopt;
    const double scale = std::min(1.0, maxEdge / static_cast<double>(std::max(w, h)));
    return QSize(std::max(1, static_cast<int>(std::floor(w * scale))),
                 std::max(1, static_cast<int>(std::floor(h * scale))));
}

// The size to ask the decoder for a picture stored as `stored` that must come out at least `wanted`
// (both in stored orientation). A JPEG is asked for a power-of-two fraction that it decodes exactly
// (leaving out the fine detail, with no scaling pass of its own) when one lies between once and twice
// `wanted`; anything else straight for `wanted`.
QSize decodeSize(QSize stored, QSize wanted, bool jpeg) {
    if (jpeg) {
        for (const int d : {8, 4, 2}) {
            const QSize part = stored / d;
            if (stored.width() % d == 0 && stored.height() % d == 0 && part.width() >= wanted.width() &&
                part.height() >= wanted.height() && part.width() < 2 * wanted.width() &&
                part.height() < 2 * wanted.height())
                return part;
        }
    }
    return wanted;
}

int qualityPercent(double quality) {
    return std::clamp(static_cast<int>(std::lround(quality * 100.0)), 0, 100);
}

} // namespace

std::optional<QByteArray> jpegForCloud(const QByteArray& data, double maxEdge, double quality) {
    if (data.isEmpty())
        return std::nullopt;
    QBuffer input;
    input.setData(data);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    reader.setAutoTransform(true); // apply the EXIF orientation to the pixels
    // At or above 50 the JPEG decoder keeps its accurate transform and finishes with a smooth scale,
    // and other formats are scaled smoothly after decoding.
    reader.setQuality(75);

    // The header tells the stored size and orientation: the decoder then scales while decoding, so a
    // still that declares a huge picture never takes its full size in memory.
    const QSize stored = reader.size();
    std::optional<QSize> size;
    if (stored.isValid()) {
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize upright = turned ? stored.transposed() : stored;
        size = outputSize(upright.width(), upright.height(), maxEdge);
        if (!size)
            return std::nullopt;
        // A colour JPEG (the camera's stills) is re-encoded by libjpeg-turbo alone, which scales
        // more finely while decoding and works on the YCbCr planes throughout; Qt does the rest,
        // and any JPEG that libjpeg-turbo cannot take.
        if (reader.format() == "jpeg" && data.startsWith("\xFF\xD8\xFF")) {
            auto fast = turboReencode(data, turned ? size->transposed() : *size, reader.transformation(),
                                      qualityPercent(quality));
            if (fast)
                return fast;
        }
        if (*size != upright)
            reader.setScaledSize(
                decodeSize(stored, turned ? size->transposed() : *size, reader.format() == "jpeg"));
    }
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;
    if (!size) {
        size = outputSize(decoded.width(), decoded.height(), maxEdge);
        if (!size)
            return std::nullopt;
    }
    const int outW = size->width();
    const int outH = size->height();

    // What the decoder gave is drawn into a fresh opaque image, since the decoded one may carry the
    // source's text metadata; transparent pixels become white. Shrinking by less than half (what is
    // left after a JPEG decoder's own scaling), the painter's bilinear filter does it in the same
    // pass; a larger step (a picture the reader could not scale) first averages the source area.
    const bool nearOutput = decoded.width() < 2 * outW && decoded.height() < 2 * outH;
    const QImage source =
        nearOutput ? decoded : decoded.scaled(outW, outH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage canvas(outW, outH, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, outW, outH), source);
    }

    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(qualityPercent(quality));
    if (!writer.write(canvas) || out.isEmpty())
        return std::nullopt;
    return out;
}

} // namespace somvale::ImageEncode
