#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

#include <optional>

namespace somvale::ImageEncode {

// The re-encode of a colour JPEG done by libjpeg-turbo alone: decoded at the smallest of its M/8
// scales that covers `stored` (the output size in the still's stored orientation) straight into its
// Y, Cb and Cr planes, each plane resampled to exactly that size, turned upright by `turn` (mirror
// and flip first, then a quarter turn clockwise, as Qt's reader does) and encoded from the planes as
// a 4:2:0 JPEG at `quality` (0…100) that carries nothing but the picture. No colour conversion or
// chroma resampling runs in either direction. No value when the bytes are no YCbCr JPEG, the decoded
// picture would exceed Qt's image allocation limit, or the library reports an error (a warning, such
// as a truncated stream whose missing part comes out grey, is accepted as Qt's reader accepts it).
[[nodiscard]] std::optional<QByteArray> turboReencode(const QByteArray& jpeg, QSize stored,
                                                      QImageIOHandler::Transformations turn, int quality);

} // namespace somvale::ImageEncode
