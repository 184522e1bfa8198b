#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "support/test_jpeg.h"

// Stills drawn for the aim-check tests.
namespace somvale::test {

inline QImage filledImage(QSize size, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

// Encodes and decodes as JPEG, as the controller hands the scan a decoded upload JPEG.
inline QImage jpegRoundTrip(const QImage& image) {
    return QImage::fromData(jpegBytes(image, 80), "JPEG");
}

// A 640 × 480 bedside scene: wall, bed, pillow and a simple frontal face about 0.22 of the width,
// which OpenCV's frontal-face cascade finds.
inline QImage bedsideFaceImage() {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient wall(0, 0, 0, 480);
    wall.setColorAt(0, QColor(70, 60, 55));
    wall.setColorAt(1, QColor(30, 28, 30));
    p.fillRect(image.rect(), wall);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 150, 170));
    p.drawRect(0, 260, 640, 220);
    p.setBrush(QColor(220, 215, 210));
    p.drawRoundedRect(120, 180, 400, 150, 60, 60);
    p.setBrush(QColor(200, 160, 130));
    p.drawEllipse(250, 150, 140, 180);
    p.setBrush(QColor(40, 30, 30));
    p.drawEllipse(280, 210, 30, 14);
    p.drawEllipse(330, 210, 30, 14);
    p.drawRect(275, 195, 40, 6);
    p.drawRect(325, 195, 40, 6);
    p.setBrush(QColor(150, 100, 90));
    p.drawEllipse(300, 285, 40, 12);
    p.setBrush(QColor(170, 130, 110));
    p.drawEllipse(310, 235, 20, 35);
    p.end();
    return jpegRoundTrip(image);
}

} // namespace somvale::test
