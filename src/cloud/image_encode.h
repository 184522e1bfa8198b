#pragma once

#include <QByteArray>

#include <optional>

namespace somvale::ImageEncode {

// The still as it may leave the device: decoded, turned upright, shrunk so that its longer side is
// at most `maxEdge` pixels (never enlarged), drawn into a fresh opaque image (so no metadata of the
// source survives) and encoded as JPEG at `quality` (0…1). No value when the bytes are not an image,
// a side is 1 pixel or less, or encoding fails. Pure; safe on any thread.
[[nodiscard]] std::optional<QByteArray> jpegForCloud(const QByteArray& data, double maxEdge = 640.0,
                                                     double quality = 0.55);

} // namespace somvale::ImageEncode
