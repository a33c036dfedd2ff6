#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

namespace qb::platform::imageio {

// Reads a PNG row by row straight into a picture of `targetFor(stored size)`
// (at most the stored size), each pixel the average of the pixels it covers,
// so that memory stays at one row of the file plus the picture however large
// the image. Grey files give Grayscale8, colour files RGB888, files with
// transparency premultiplied RGBA8888. Orientation is left to the caller.
//
// None when these bytes are not for this reader (no PNG, or an interlaced
// one, whose rows arrive in seven passes); a null image when the PNG is
// broken or larger than `maximumSide` on a side.
std::optional<QImage> readReducedPng(const QByteArray& data, const std::function<QSize(QSize)>& targetFor,
                                     int maximumSide);

} // namespace qb::platform::imageio
