/*
 * Turns grey-filled images made in memory into scan files and reads the results back, so no
 * scanner is needed. Pages are prepared one at a time with pdfPage and joined by pdf; the bytes
 * are then opened again with PdfDocument, so that page count and size are judged from the finished
 * file. Single pictures go through an encoder and are decoded again in the same way.
 */
#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Scanner/ScanDocument.h"

#include "GuiApplication.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace qb::scanner {
namespace {

ScannedPage page(int width, int height, QImage::Format format, double dpi)
{
    QImage image(width, height, format);
    image.fill(Qt::gray);
    return {image, dpi};
}

TEST(ScanDocument, APdfHoldsEachPageAtTheSizeItsResolutionGives)
{
    testsupport::guiApplication();
    const QList<ScanDocument::PdfPage> pages{
        ScanDocument::pdfPage(page(300, 600, QImage::Format_Grayscale8, 300)), // 1 x 2 inches
        ScanDocument::pdfPage(page(150, 150, QImage::Format_RGB888, 150)),     // 1 x 1 inch
        ScanDocument::pdfPage(page(100, 100, QImage::Format_RGB888, 0)),       // unknown: 300 dpi
    };
    EXPECT_TRUE(pages[0].gray);
    EXPECT_FALSE(pages[1].gray);

    const QByteArray bytes = ScanDocument::pdf(pages);

    auto document = platform::pdf::PdfDocument::open(bytes);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 3);
    EXPECT_NEAR(document->pageSize(0).width(), 72, 0.1);
    // PDF sizes are in points, 72 to the inch: 600 pixels / 300 dpi * 72 = 144.
    EXPECT_NEAR(document->pageSize(0).height(), 144, 0.1);
    EXPECT_NEAR(document->pageSize(1).width(), 72, 0.1);
    // With 300 dpi assumed, 100 / 300 * 72 = 24.
    EXPECT_NEAR(document->pageSize(2).width(), 24, 0.1);
    EXPECT_TRUE(ScanDocument::pdf({}).isEmpty());
}

TEST(ScanDocument, APageAlonePicturesAsTheFormatAsks)
{
    testsupport::guiApplication();
    for (const auto& [format, kind] :
         {std::pair{ScanFormat::jpeg, QByteArray("jpeg")}, std::pair{ScanFormat::png, QByteArray("png")}}) {
        QByteArray bytes = ScanDocument::picture(page(40, 30, QImage::Format_RGB888, 200), format);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // The buffer has no file name, so the reader tells the format from the bytes themselves.
        EXPECT_EQ(reader.format(), kind);
        EXPECT_EQ(reader.read().size(), QSize(40, 30));
    }
    EXPECT_EQ(fileExtension(ScanFormat::pdf), u"pdf");
    EXPECT_EQ(fileExtension(ScanFormat::jpeg), u"jpeg");
    EXPECT_EQ(fileExtension(ScanFormat::png), u"png");
}

} // namespace
} // namespace qb::scanner
