#pragma once

#include "platform/camera/camera_session.h"

#include <QByteArray>

#include <optional>

namespace somvale {

// The JPEG start-of-image marker every delivered still begins with.
inline constexpr char jpegSOI[2] = {char(0xFF), char(0xD8)};
inline constexpr double stillJpegQuality = 0.85;

// One frame made into a still: turned upright when the buffers are not (left for the front camera,
// right otherwise), rendered and encoded at quality 0.85. Nothing when the frame has no image, a
// degenerate size, cannot be rendered or cannot be encoded.
[[nodiscard]] std::optional<QByteArray> stillJpegData(const CameraFrame& frame, bool buffersArePortrait,
                                                      CameraPosition activePosition);

} // namespace somvale
