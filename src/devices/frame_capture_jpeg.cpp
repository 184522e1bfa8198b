#include "frame_capture_jpeg.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTransform>

#include <cmath>

namespace somvale {

std::optional<QByteArray> stillJpegData(const CameraFrame& frame, bool buffersArePortrait,
                                        CameraPosition activePosition) {
    if (!frame.hasImageBuffer || !frame.render)
        return std::nullopt;
    // The size check comes before rendering, so a degenerate frame costs nothing.
    QSize extent = frame.size;
    if (!buffersArePortrait)
        extent.transpose();
    if (!extent.isValid() || extent.width() <= 1 || extent.height() <= 1)
        return std::nullopt;

    QImage image = frame.render();
    if (image.isNull() || image.width() <= 1 || image.height() <= 1)
        return std::nullopt;
    if (!buffersArePortrait) {
        // EXIF orientation 6 (turn right) for the back camera, 8 (turn left) for the front one.
        const qreal degrees = activePosition == CameraPosition::front ? -90 : 90;
        image = image.transformed(QTransform().rotate(degrees));
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(static_cast<int>(std::lround(stillJpegQuality * 100)));
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace somvale
