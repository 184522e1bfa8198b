#include "aim_image_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace somvale::AimImageStats {

namespace {

constexpr int windowFirst = 12;
constexpr int windowLast = 35;
constexpr int cellSide = 12;
constexpr float redWeight = 0.299f;
constexpr float greenWeight = 0.587f;
constexpr float blueWeight = 0.114f;

// The alpha byte is not read: the colour bytes are premultiplied, so transparency reads as darker.
float luma(const Bitmap& buffer, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x)) * 4;
    return (redWeight * static_cast<float>(buffer[i]) + greenWeight * static_cast<float>(buffer[i + 1]) +
            blueWeight * static_cast<float>(buffer[i + 2])) /
           255.0f;
}

} // namespace

std::optional<Bitmap> render(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // The whole still is squeezed into 48 × 48 without keeping its aspect ratio. The filter is Qt's
    // smooth scaling, which averages the source pixels under each target pixel when shrinking (a box
    // filter): every source pixel counts, so the statistics do not depend on which pixels a point
    // sampler happens to hit.
    const QImage scaled = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (scaled.isNull() || scaled.width() != side || scaled.height() != side)
        return std::nullopt;
    Bitmap buffer{};
    for (int y = 0; y < side; ++y)
        std::memcpy(buffer.data() + static_cast<std::size_t>(y) * side * 4, scaled.constScanLine(y),
                    side * 4);
    return buffer;
}

CenterStats center(const QImage& image) {
    const std::optional<Bitmap> bitmap = render(image);
    return bitmap ? center(*bitmap) : CenterStats();
}

CenterStats center(const Bitmap& bitmap) {
    double sum = 0;
    double sumOfSquares = 0;
    double edgeSum = 0;
    std::int64_t count = 0;
    std::int64_t edgeCount = 0;
    for (int y = windowFirst; y <= windowLast; ++y) {
        float previous = luma(bitmap, windowFirst, y);
        for (int x = windowFirst; x <= windowLast; ++x) {
            const float l = luma(bitmap, x, y);
            sum += l;
            sumOfSquares += static_cast<double>(l * l);
            ++count;
            if (x > windowFirst) {
                edgeSum += static_cast<double>(std::fabs(l - previous));
                ++edgeCount;
            }
            previous = l;
        }
    }
    const double mean = sum / static_cast<double>(count);
    const double variance = std::max(0.0, sumOfSquares / static_cast<double>(count) - mean * mean);
    const double edge = edgeCount > 0 ? edgeSum / static_cast<double>(edgeCount) : 0.0;
    return CenterStats{static_cast<float>(mean), static_cast<float>(variance), static_cast<float>(edge)};
}

QList<float> signature(const QImage& image) {
    const std::optional<Bitmap> bitmap = render(image);
    return bitmap ? signature(*bitmap) : QList<float>();
}

QList<float> signature(const Bitmap& bitmap) {
    std::array<float, 16> sums{};
    std::array<std::int64_t, 16> counts{};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int cell = std::min(3, y / cellSide) * 4 + std::min(3, x / cellSide);
            sums[cell] += luma(bitmap, x, y);
            ++counts[cell];
        }
    }
    QList<float> values;
    values.reserve(16);
    for (int cell = 0; cell < 16; ++cell)
        values.append(counts[cell] > 0 ? sums[cell] / static_cast<float>(counts[cell]) : 0.0f);
    return values;
}

} // namespace somvale::AimImageStats
