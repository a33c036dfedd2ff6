#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>

#include <optional>

// The picture functions of the report: re-encoding a picture as JPEG, the
// proportions of a PDF's pages and fitting a picture into a box. Pure
// functions; any thread.
namespace qb::exporting::ReportImages {

// The image encoded as one JPEG at `quality` (0 to 1) and decoded again, so
// a report embeds compact data rather than the full file; none when either
// step fails.
std::optional<QImage> jpegRoundTrip(const QImage& image, double quality);

// Width over height of every page of the PDF that can be read, its rotation
// applied (1 for a page without height); empty for data that is no readable
// PDF.
QList<double> pdfPageAspects(const QByteArray& data);

// The largest rectangle of width over height `aspect` inside `box`, centred
// in it; the box itself for an aspect or box without size.
QRectF fitRect(double aspect, const QRectF& box);

} // namespace qb::exporting::ReportImages
