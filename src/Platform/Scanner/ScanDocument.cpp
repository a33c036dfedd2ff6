/*
 * Turns scanned images into the bytes of a file: a JPEG or PNG picture, or a PDF written out by
 * hand. For a PDF, pdfPage compresses each page to JPEG on its own and pdf later joins the
 * results, copying the JPEG bytes in unchanged. The functions share no state, and empty bytes from
 * the picture encoder stand for a failure.
 */
#include "ScanDocument.h"

#include <QBuffer>
#include <QImageWriter>

namespace qb::scanner {

QString fileExtension(ScanFormat format)
{
    switch (format) {
    case ScanFormat::jpeg:
        return QStringLiteral("jpeg");
    case ScanFormat::png:
        return QStringLiteral("png");
    case ScanFormat::pdf:
        break;
    }
    return QStringLiteral("pdf");
}

namespace ScanDocument {

namespace {

// Scans at an unknown resolution are taken as 300 dots per inch.
constexpr double fallbackDpi = 300;

// Also true for a colour format whose pixels all happen to be grey. The format tests come first,
// so isGrayscale, which may have to look at every pixel, runs only when they fail.
bool isGray(const QImage& image)
{
    return image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Grayscale16 ||
           image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB ||
           image.isGrayscale();
}

QByteArray encoded(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

// Fixed notation, since PDF numbers have no exponents: 612 becomes "612.00".
QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 2);
}

} // namespace

PdfPage pdfPage(const ScannedPage& page)
{
    PdfPage made;
    made.gray = isGray(page.image);
    // pdf declares eight bits per component and picks the colour space from `gray`, so the JPEG
    // must have one channel when it is set and three when it is not.
    const QImage image = made.gray ? page.image.convertToFormat(QImage::Format_Grayscale8)
                                   : page.image.convertToFormat(QImage::Format_RGB888);
    made.jpeg = encoded(image, "jpeg", 90);
    made.pixels = image.size();
    made.dpi = page.dpi > 0 ? page.dpi : fallbackDpi;
    return made;
}

QByteArray pdf(const QList<PdfPage>& pages)
{
    if (pages.isEmpty())
        return {};
    // Objects: 1 the catalogue, 2 the page tree, then three per page (the
    // page, its drawing and its picture).
    QByteArray out("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets;
    const auto begin = [&](int object) {
        offsets.resize(std::max<qsizetype>(offsets.size(), object));
        offsets[object - 1] = out.size();
        out += QByteArray::number(object) + " 0 obj\n";
    };
    begin(1);
    out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    begin(2);
    QByteArray kids;
    // Page i owns objects 3 + 3i to 5 + 3i, so two pages give "3 0 R 6 0 R"; the numbering in the
    // loop below must agree.
    for (qsizetype i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(3 + 3 * i) + " 0 R ";
    out += "<< /Type /Pages /Count " + QByteArray::number(pages.size()) + " /Kids [" + kids.trimmed() +
           "] >>\nendobj\n";
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PdfPage& page = pages[i];
        const int first = int(3 + 3 * i);
        // A PDF point is 1/72 inch: 2550 pixels at 300 dpi give 612.00. The division relies on
        // pdfPage having replaced an unknown resolution.
        const double width = page.pixels.width() * 72.0 / page.dpi;
        const double height = page.pixels.height() * 72.0 / page.dpi;
        begin(first);
        out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width) + ' ' + number(height) +
               "] /Resources << /XObject << /Im0 " + QByteArray::number(first + 2) + " 0 R >> >> /Contents " +
               QByteArray::number(first + 1) + " 0 R >>\nendobj\n";
        // PDF draws an image into a unit square, so this matrix stretches it over the whole page.
        const QByteArray drawing = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /Im0 Do Q";
        begin(first + 1);
        out += "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing +
               "\nendstream\nendobj\n";
        begin(first + 2);
        out += "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(page.pixels.width()) +
               " /Height " + QByteArray::number(page.pixels.height()) + " /ColorSpace " +
               (page.gray ? "/DeviceGray" : "/DeviceRGB") +
               " /BitsPerComponent 8 /Filter /DCTDecode /Length " + QByteArray::number(page.jpeg.size()) +
               " >>\nstream\n" + page.jpeg + "\nendstream\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0 is the head of the free list, hence one entry more than there are objects. Each
    // entry must be exactly 20 bytes, so offsets are padded: object 1 starts at byte 15, written
    // 0000000015.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : std::as_const(offsets))
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray picture(const ScannedPage& page, ScanFormat format)
{
    if (format == ScanFormat::png)
        return encoded(page.image, "png", -1);
    const QImage image = isGray(page.image) ? page.image.convertToFormat(QImage::Format_Grayscale8)
                                            : page.image.convertToFormat(QImage::Format_RGB888);
    return encoded(image, "jpeg", 90);
}

QImage preview(const QImage& page, QSize size)
{
    // Never enlarges. At the default size, 2550 x 3300 pixels become 927 x 1200.
    if (page.width() <= size.width() && page.height() <= size.height())
        return page;
    return page.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace ScanDocument

} // namespace qb::scanner
