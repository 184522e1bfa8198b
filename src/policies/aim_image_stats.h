#pragma once

#include <QImage>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>

namespace somvale {

// Luminance statistics of a still, read from a 48 × 48 RGBA rendering of the whole image (aspect
// ratio not kept, first row at the top).
namespace AimImageStats {

inline constexpr int side = 48;
using Bitmap = std::array<std::uint8_t, side * side * 4>;

struct CenterStats {
    float mean = 0.0f;
    float variance = 0.0f;
    float edge = 0.0f; // mean absolute difference of horizontally adjacent pixels

    friend bool operator==(const CenterStats&, const CenterStats&) = default;
};

// The 48 × 48 premultiplied RGBA bytes of the image, or nothing when it cannot be drawn (a null or
// empty image).
[[nodiscard]] std::optional<Bitmap> render(const QImage& image);

// Over the centre window (columns and rows 12 to 35); all 0 when the image cannot be drawn.
[[nodiscard]] CenterStats center(const QImage& image);
[[nodiscard]] CenterStats center(const Bitmap& bitmap);

// The 4 × 4 cell means (cells of 12 × 12 pixels), or empty when the image cannot be drawn.
[[nodiscard]] QList<float> signature(const QImage& image);
[[nodiscard]] QList<float> signature(const Bitmap& bitmap);

} // namespace AimImageStats

} // namespace somvale
