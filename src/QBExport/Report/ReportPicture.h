#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace qb::exporting {

// A picture loaded for drawing into a report: a bitmap the reader already
// scaled down and re-encoded, or the bytes of a PDF attachment whose pages
// are drawn from them. A plain value.
struct ReportPicture {
    enum class Kind { image, pdf };
    Kind kind = Kind::image;
    QImage image;
    QByteArray pdf;
};

// Width over height of each page of an attachment (one entry for an image):
// what the report lays a picture out by before anything is loaded.
struct PictureInfo {
    QList<double> aspects;
};

} // namespace qb::exporting
