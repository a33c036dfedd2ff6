#pragma once

#include "ScannedPage.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace qb::scanner {

// The kinds of file a scan is saved as.
enum class ScanFormat { pdf, jpeg, png };

// The file name extension of a format ("pdf", "jpeg", "png").
QString fileExtension(ScanFormat format);

// A finished scan: one file's bytes with the pages it holds, and a small
// picture of its first page to show. Copyable value.
struct ScannedDocument {
    QByteArray bytes;
    ScanFormat format = ScanFormat::pdf;
    int pages = 0;
    QImage preview;
};

// Files made of scanned pages; any thread. Pages of a PDF are JPEG pictures
// (grey or colour as scanned) at the size the scan's resolution gives them.
namespace ScanDocument {

// One page of a PDF, compressed already, so that a long run of pages is
// kept small while the rest are scanned.
struct PdfPage {
    QByteArray jpeg;
    QSize pixels;
    bool gray = false;
    double dpi = 0;
};
PdfPage pdfPage(const ScannedPage& page);
// A PDF of `pages` in order; empty when there are none.
QByteArray pdf(const QList<PdfPage>& pages);
// The page alone as a picture file of `format` (JPEG or PNG).
QByteArray picture(const ScannedPage& page, ScanFormat format);
// The page shrunk to fit `size` for showing.
QImage preview(const QImage& page, QSize size = QSize(1200, 1200));

} // namespace ScanDocument

} // namespace qb::scanner
