#include "QBCapture/Attachments/Thumbnailer.h"

#include "QBCapture/Attachments/FileKind.h"

#include "FileCorpus.h"
#include "ParamNames.h"

#include "PdfWriter.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

using qb::capture::detect;
using qb::capture::FileKind;
using qb::capturetest::readAll;
using qb::capturetest::runTool;
namespace Thumbnailer = qb::capture::Thumbnailer;

// --- PDF files written by hand ---

QByteArray stream(const QByteArray& data, const QByteArray& entries = {})
{
    return "<< /Length " + QByteArray::number(data.size()) + " " + entries + " >>\nstream\n" + data +
           "\nendstream";
}

QByteArray ref(int object)
{
    return QByteArray::number(object) + " 0 R";
}

// One page: its media box, drawing operators, further page entries
// (/CropBox, /Rotate) and, when `annotationRect` is set, a Square
// annotation over it whose appearance is `annotationAppearance` (drawn in a
// 100 × 100 box).
struct TestPage {
    QByteArray mediaBox = "[0 0 612 792]";
    QByteArray content = {};
    QByteArray entries = {};
    QByteArray annotationRect = {};
    QByteArray annotationAppearance = {};
};

QByteArray pdfOf(const QList<TestPage>& pages)
{
    QList<QByteArray> objects{QByteArray(), QByteArray()}; // catalog, page tree
    const auto add = [&](const QByteArray& body) {
        objects.append(body);
        return static_cast<int>(objects.size());
    };
    QByteArray kids;
    for (const TestPage& page : pages) {
        QByteArray dictionary = "<< /Type /Page /Parent 2 0 R /MediaBox " + page.mediaBox + " /Contents " +
                                ref(add(stream(page.content))) + " " + page.entries;
        if (!page.annotationRect.isEmpty()) {
            const int appearance =
                add(stream(page.annotationAppearance, "/Type /XObject /Subtype /Form /BBox [0 0 100 100]"));
            const int annotation = add("<< /Type /Annot /Subtype /Square /F 4 /Rect " + page.annotationRect +
                                       " /AP << /N " + ref(appearance) + " >> >>");
            dictionary += " /Annots [" + ref(annotation) + "]";
        }
        kids += ref(add(dictionary + " >>")) + " ";
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Count " + QByteArray::number(pages.size()) + " /Kids [" + kids + "] >>";

    qb::testsupport::pdf::PdfWriter writer;
    for (const QByteArray& object : objects)
        writer.add(object);
    return writer.build(1);
}

QByteArray onePage(const TestPage& page)
{
    return pdfOf({page});
}

// --- Pictures ---

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture whose left half is `left` and right half `right`.
QImage halves(int width, int height, const QColor& left, const QColor& right)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(right);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, left);
    return image;
}

// The name of a pixel's colour when it is near one of a few pure colours;
// otherwise its hexadecimal form.
QString colourAt(const QImage& image, int x, int y)
{
    const QColor colour = image.pixelColor(x, y);
    const std::array<std::pair<QColor, const char*>, 5> named{{{Qt::red, "red"},
                                                               {QColor(0, 128, 0), "green"},
                                                               {Qt::blue, "blue"},
                                                               {Qt::white, "white"},
                                                               {Qt::black, "black"}}};
    for (const auto& [reference, name] : named) {
        if (std::abs(colour.red() - reference.red()) < 40 &&
            std::abs(colour.green() - reference.green()) < 40 &&
            std::abs(colour.blue() - reference.blue()) < 40)
            return QString::fromLatin1(name);
    }
    return colour.name();
}

QSize sizeOf(const std::optional<QImage>& image)
{
    return image ? image->size() : QSize();
}

std::string text(const QSize& size)
{
    return size.isValid() ? std::to_string(size.width()) + "x" + std::to_string(size.height()) : "none";
}

// The size ImageMagick's `identify` reports for the first image in a file.
QSize identifiedSize(const QString& path)
{
    QByteArray output;
    EXPECT_TRUE(runTool(QStringLiteral("identify"),
                        {QStringLiteral("-format"), QStringLiteral("%wx%h"), path + QStringLiteral("[0]")},
                        &output));
    const QList<QByteArray> sides = output.trimmed().split('x');
    return sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
}

// How many images (pages, frames) `identify` finds in a file.
int identifiedCount(const QString& path)
{
    QByteArray output;
    EXPECT_TRUE(runTool(QStringLiteral("identify"),
                        {QStringLiteral("-format"), QStringLiteral("%p\\n"), path}, &output));
    return static_cast<int>(output.trimmed().split('\n').size());
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(QByteArray& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

// A small PNG file whose header declares width × height pixels.
QByteArray pngDeclaring(std::uint32_t width, std::uint32_t height)
{
    const QByteArray png = encoded(QImage(QSize(4, 4), QImage::Format_RGB32), "PNG");
    QByteArray body("IHDR");
    appendBigEndian(body, width);
    appendBigEndian(body, height);
    body.append(png.mid(8 + 8 + 8, 5)); // depth, colour type, compression, filter, interlace
    QByteArray chunk;
    appendBigEndian(chunk, 13);
    chunk.append(body);
    appendBigEndian(chunk, crc32(body));
    return png.left(8) + chunk + png.mid(8 + 25);
}

// --- First PDF pages: sizes against pdftoppm ---

struct PageSizeCase {
    const char* name;
    TestPage page;
    QSize expected;
    // Turns the file with `qpdf --rotate=…` before it is read.
    const char* qpdfRotation = nullptr;
};

void PrintTo(const PageSizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ThumbnailerPdfSize : public ::testing::TestWithParam<PageSizeCase> {};

TEST_P(ThumbnailerPdfSize, fitsTheLongerSideAndAgreesWithPdftoppm)
{
    // Given a one-page PDF on disk, turned by qpdf where the case says so
    const PageSizeCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString path = dir.filePath(QStringLiteral("page.pdf"));
    ASSERT_TRUE(write(path, onePage(c.page)));
    if (c.qpdfRotation) {
        const QString turned = dir.filePath(QStringLiteral("turned.pdf"));
        ASSERT_TRUE(runTool(QStringLiteral("qpdf"),
                            {QLatin1String("--rotate=") + QLatin1String(c.qpdfRotation), path, turned}));
        path = turned;
    }
    const QByteArray bytes = readAll(path);

    // When its thumbnail is made at 400 pixels
    const std::optional<QImage> image = Thumbnailer::renderPDFPage(bytes, Thumbnailer::maximumPixelSize);

    // Then it has the expected size, RGB without alpha
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(text(image->size()), text(c.expected));
    EXPECT_FALSE(image->hasAlphaChannel());

    // And pdftoppm agrees: the same longer side, and the shorter side the
    // same or one more (pdftoppm rounds a part pixel up where ours is cut
    // to whole pixels)
    const QString prefix = dir.filePath(QStringLiteral("reference"));
    ASSERT_TRUE(runTool(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-cropbox"), QStringLiteral("-scale-to"), QStringLiteral("400"),
                         QStringLiteral("-png"), QStringLiteral("-singlefile"), path, prefix}));
    const QSize reference = identifiedSize(prefix + QStringLiteral(".png"));
    SCOPED_TRACE("pdftoppm: " + text(reference));
    EXPECT_EQ(std::max(reference.width(), reference.height()), 400);
    EXPECT_EQ(std::max(image->width(), image->height()), 400);
    EXPECT_EQ(reference.width() > reference.height(), image->width() > image->height());
    EXPECT_GE(reference.width() - image->width(), 0);
    EXPECT_LE(reference.width() - image->width(), 1);
    EXPECT_GE(reference.height() - image->height(), 0);
    EXPECT_LE(reference.height() - image->height(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ThumbnailerPdfSizes, ThumbnailerPdfSize,
    ::testing::Values(
        PageSizeCase{"usLetter", TestPage{}, QSize(309, 400)},
        PageSizeCase{"usLetterTurnedByQpdf", TestPage{}, QSize(400, 309), "+90"},
        PageSizeCase{"usLetterTurnedBackByQpdf", TestPage{}, QSize(400, 309), "-90"},
        PageSizeCase{"upsideDown", TestPage{.entries = "/Rotate 180"}, QSize(309, 400)},
        PageSizeCase{"negativeRotation", TestPage{.entries = "/Rotate -90"}, QSize(400, 309)},
        PageSizeCase{"rotationPastAFullTurn", TestPage{.entries = "/Rotate 450"}, QSize(400, 309)},
        PageSizeCase{"a4", TestPage{.mediaBox = "[0 0 595 842]"}, QSize(282, 400)},
        PageSizeCase{"mediaBoxNotAtOrigin", TestPage{.mediaBox = "[50 50 662 842]"}, QSize(309, 400)},
        PageSizeCase{"smallPageScaledUp", TestPage{.mediaBox = "[0 0 100 50]"}, QSize(400, 200)},
        PageSizeCase{"stripThinnerThanAPixel", TestPage{.mediaBox = "[0 0 10000 5]"}, QSize(400, 1)},
        PageSizeCase{"cropBox",
                     TestPage{.mediaBox = "[0 0 400 400]", .entries = "/CropBox [100 100 300 200]"},
                     QSize(400, 200)},
        PageSizeCase{
            "cropBoxTurned",
            TestPage{.mediaBox = "[0 0 400 400]", .entries = "/CropBox [100 100 300 200] /Rotate 90"},
            QSize(200, 400)}),
    qb::testsupport::paramNames([](const PageSizeCase& c) { return c.name; }));

// --- First PDF pages: what is drawn ---

TEST(ThumbnailerTests, pdfPageShowsOnlyItsCropBox)
{
    // Given a blue page whose crop box is filled red
    const QByteArray pdf = onePage({.mediaBox = "[0 0 400 400]",
                                    .content = "0 0 1 rg 0 0 400 400 re f 1 0 0 rg 100 100 200 100 re f",
                                    .entries = "/CropBox [100 100 300 200]"});

    const std::optional<QImage> image = Thumbnailer::renderPDFPage(pdf, 400);

    // Then the picture is the crop box alone, red to every edge
    ASSERT_EQ(text(sizeOf(image)), "400x200");
    for (const QPoint point :
         {QPoint(0, 0), QPoint(399, 0), QPoint(0, 199), QPoint(399, 199), QPoint(200, 100)})
        EXPECT_EQ(colourAt(*image, point.x(), point.y()), QStringLiteral("red"))
            << point.x() << "," << point.y();
}

TEST(ThumbnailerTests, turnedPdfPageIsDrawnTurned)
{
    // Given a letter page with a red band along its top edge, turned a
    // quarter clockwise by qpdf
    QTemporaryDir dir;
    const QString upright = dir.filePath(QStringLiteral("upright.pdf"));
    const QString turned = dir.filePath(QStringLiteral("turned.pdf"));
    ASSERT_TRUE(write(upright, onePage({.content = "1 0 0 rg 0 692 612 100 re f"})));
    ASSERT_TRUE(runTool(QStringLiteral("qpdf"), {QStringLiteral("--rotate=+90"), upright, turned}));

    const std::optional<QImage> image = Thumbnailer::renderPDFPage(readAll(turned), 400);

    // Then the band runs down the right edge
    ASSERT_EQ(text(sizeOf(image)), "400x309");
    EXPECT_EQ(colourAt(*image, 395, 150), QStringLiteral("red"));
    EXPECT_EQ(colourAt(*image, 5, 150), QStringLiteral("white"));
    EXPECT_EQ(colourAt(*image, 200, 5), QStringLiteral("white"));
}

TEST(ThumbnailerTests, pdfPageIsDrawnWithItsAnnotationsOnWhite)
{
    // Given a page whose content draws nothing and that carries one blue
    // annotation in its middle
    const QByteArray pdf = onePage({.mediaBox = "[0 0 400 400]",
                                    .annotationRect = "[150 150 250 250]",
                                    .annotationAppearance = "0 0 1 rg 0 0 100 100 re f"});

    const std::optional<QImage> image = Thumbnailer::renderPDFPage(pdf, 400);

    // Then the annotation is there, and the transparent rest of the page is
    // opaque white
    ASSERT_EQ(text(sizeOf(image)), "400x400");
    EXPECT_FALSE(image->hasAlphaChannel());
    EXPECT_EQ(colourAt(*image, 200, 200), QStringLiteral("blue"));
    int white = 0;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x)
            white += image->pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    }
    EXPECT_GE(white, 400 * 400 - 101 * 101);
}

TEST(ThumbnailerTests, smallAndThinPdfPagesAreScaledUpToTheirContent)
{
    // Given a 100 × 50 point page whose left half is red
    const std::optional<QImage> small = Thumbnailer::renderPDFPage(
        onePage({.mediaBox = "[0 0 100 50]", .content = "1 0 0 rg 0 0 50 50 re f"}), 400);
    // Then the content is scaled up with the page, not padded
    ASSERT_EQ(text(sizeOf(small)), "400x200");
    EXPECT_EQ(colourAt(*small, 190, 100), QStringLiteral("red"));
    EXPECT_EQ(colourAt(*small, 210, 100), QStringLiteral("white"));

    // Given a red strip 10,000 points long and 5 high
    const std::optional<QImage> strip = Thumbnailer::renderPDFPage(
        onePage({.mediaBox = "[0 0 10000 5]", .content = "1 0 0 rg 0 0 10000 5 re f"}), 400);
    // Then it is one red pixel high
    ASSERT_EQ(text(sizeOf(strip)), "400x1");
    EXPECT_EQ(colourAt(*strip, 200, 0), QStringLiteral("red"));

    // A larger size is drawn larger: the inspector's picture
    EXPECT_EQ(text(sizeOf(Thumbnailer::renderPDFPage(onePage({}), 1600))), "1236x1600");
}

// --- Images ---

struct ImageSizeCase {
    const char* name;
    int width;
    int height;
    const char* format;
    QSize expected;
};

void PrintTo(const ImageSizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ThumbnailerImageSize : public ::testing::TestWithParam<ImageSizeCase> {};

TEST_P(ThumbnailerImageSize, fitsWithinTheSizeAndAgreesWithImageMagick)
{
    // Given an image file
    const ImageSizeCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.") + QLatin1String(c.format));
    const QByteArray bytes = encoded(halves(c.width, c.height, Qt::red, Qt::blue), c.format, 90);
    ASSERT_TRUE(write(path, bytes));

    // When its thumbnail is made at 400 pixels
    const std::optional<QImage> image = Thumbnailer::imageThumbnail(bytes, Thumbnailer::maximumPixelSize);

    // Then it has the size ImageMagick gives it when asked to shrink only:
    // never larger than the image
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(text(image->size()), text(c.expected));
    const QString reference = dir.filePath(QStringLiteral("reference.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {path, QStringLiteral("-auto-orient"), QStringLiteral("-thumbnail"),
                         QStringLiteral("400x400>"), reference}));
    EXPECT_EQ(text(image->size()), text(identifiedSize(reference)));
    EXPECT_EQ(colourAt(*image, 0, image->height() / 2), QStringLiteral("red"));
    EXPECT_EQ(colourAt(*image, image->width() - 1, image->height() / 2), QStringLiteral("blue"));
}

INSTANTIATE_TEST_SUITE_P(
    ThumbnailerImageSizes, ThumbnailerImageSize,
    ::testing::Values(ImageSizeCase{"portraitPhoto", 1200, 1600, "jpg", QSize(300, 400)},
                      ImageSizeCase{"landscapePhoto", 1600, 1200, "jpg", QSize(400, 300)},
                      ImageSizeCase{"wideStrip", 1000, 333, "png", QSize(400, 133)},
                      ImageSizeCase{"tallStrip", 333, 1000, "png", QSize(133, 400)},
                      ImageSizeCase{"onePixelTooLarge", 401, 400, "png", QSize(400, 399)},
                      ImageSizeCase{"smallIsNotScaledUp", 64, 48, "png", QSize(64, 48)},
                      ImageSizeCase{"tiff", 800, 600, "tiff", QSize(400, 300)}),
    qb::testsupport::paramNames([](const ImageSizeCase& c) { return c.name; }));

TEST(ThumbnailerTests, photoStoredSidewaysComesOutUpright)
{
    // Given a photo stored as 300 × 200, red on the left, tagged with
    // orientation 6 (to be turned a quarter clockwise)
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sideways.jpg"));
    ASSERT_TRUE(write(path, encoded(halves(300, 200, Qt::red, Qt::blue), "JPEG", 90)));
    ASSERT_TRUE(
        runTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-Orientation#=6"), path}));

    const std::optional<QImage> image = Thumbnailer::imageThumbnail(readAll(path), 400);

    // Then the thumbnail stands upright: red on top, blue below
    ASSERT_EQ(text(sizeOf(image)), "200x300");
    EXPECT_EQ(colourAt(*image, 100, 10), QStringLiteral("red"));
    EXPECT_EQ(colourAt(*image, 100, 290), QStringLiteral("blue"));
    const QString reference = dir.filePath(QStringLiteral("reference.png"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {path, QStringLiteral("-auto-orient"), QStringLiteral("-thumbnail"),
                         QStringLiteral("400x400>"), reference}));
    EXPECT_EQ(text(image->size()), text(identifiedSize(reference)));
}

TEST(ThumbnailerTests, thumbnailIsMadeFromTheFullImageNotTheOneEmbedded)
{
    // Given a red photo that carries a blue EXIF thumbnail
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    const QString embedded = dir.filePath(QStringLiteral("embedded.jpg"));
    QImage red(800, 600, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(160, 120, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(write(path, encoded(red, "JPEG", 90)));
    ASSERT_TRUE(write(embedded, encoded(blue, "JPEG", 90)));
    ASSERT_TRUE(
        runTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                             QStringLiteral("-ThumbnailImage<=") + embedded, path}));
    const QByteArray bytes = readAll(path);
    ASSERT_GT(bytes.indexOf("\xFF\xD9"), 0) << "the embedded thumbnail's end marker comes first";
    ASSERT_LT(bytes.indexOf("\xFF\xD9"), bytes.size() - 2);

    // Then the thumbnail is the photo's own picture, at the asked size
    const std::optional<QImage> image = Thumbnailer::imageThumbnail(bytes, 400);
    ASSERT_EQ(text(sizeOf(image)), "400x300");
    EXPECT_EQ(colourAt(*image, 200, 150), QStringLiteral("red"));

    // And cut inside its own picture it gives nothing, although the
    // embedded thumbnail is whole
    EXPECT_FALSE(Thumbnailer::imageThumbnail(bytes.left(bytes.size() - 200), 400).has_value());
}

TEST(ThumbnailerTests, heicFromHeifEncIsPicturedAndCounted)
{
    // Given a HEIC file of two images made by heif-enc, the first red on the
    // left and primary
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.png"));
    const QString second = dir.filePath(QStringLiteral("second.png"));
    const QString heic = dir.filePath(QStringLiteral("photo.heic"));
    const QString single = dir.filePath(QStringLiteral("single.heic"));
    ASSERT_TRUE(write(first, encoded(halves(640, 480, Qt::red, Qt::blue), "PNG")));
    ASSERT_TRUE(write(second, encoded(halves(100, 200, Qt::blue, Qt::blue), "PNG")));
    ASSERT_TRUE(runTool(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"),
                                                     QStringLiteral("-o"), heic, first, second}));
    ASSERT_TRUE(runTool(QStringLiteral("heif-enc"),
                        {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), single, first}));
    const QByteArray bytes = readAll(heic);
    ASSERT_EQ(detect(bytes), FileKind::heic);

    // Then the thumbnail is the primary image's, and every image counts
    const std::optional<QImage> image = Thumbnailer::thumbnailImage(bytes, FileKind::heic, 400);
    ASSERT_EQ(text(sizeOf(image)), "400x300");
    EXPECT_EQ(colourAt(*image, 50, 150), QStringLiteral("red"));
    EXPECT_EQ(colourAt(*image, 350, 150), QStringLiteral("blue"));
    EXPECT_EQ(Thumbnailer::pageCount(bytes, FileKind::heic), 2);
    EXPECT_EQ(Thumbnailer::pageCount(readAll(single), FileKind::heic), 1);
}

TEST(ThumbnailerTests, multiPageTiffAndAnimatedGifCountAsImageMagickDoes)
{
    // Given a three-page TIFF and a four-frame GIF, red first, made by
    // ImageMagick
    QTemporaryDir dir;
    const QString tiff = dir.filePath(QStringLiteral("pages.tiff"));
    const QString gif = dir.filePath(QStringLiteral("frames.gif"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("-size"), QStringLiteral("600x300"), QStringLiteral("xc:red"),
                         QStringLiteral("xc:green"), QStringLiteral("xc:blue"), tiff}));
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-size"),
                         QStringLiteral("80x60"), QStringLiteral("xc:red"), QStringLiteral("xc:green"),
                         QStringLiteral("xc:blue"), QStringLiteral("xc:white"), QStringLiteral("-loop"),
                         QStringLiteral("0"), gif}));

    // Then each counts its pages or frames as identify does, and its
    // thumbnail is the first one's
    for (const auto& [path, size] : {std::pair{tiff, QSize(400, 200)}, std::pair{gif, QSize(80, 60)}}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray bytes = readAll(path);
        const FileKind kind = detect(bytes);
        EXPECT_EQ(Thumbnailer::pageCount(bytes, kind), identifiedCount(path));
        const std::optional<QImage> image = Thumbnailer::thumbnailImage(bytes, kind, 400);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(text(image->size()), text(size));
        EXPECT_EQ(colourAt(*image, image->width() / 2, image->height() / 2), QStringLiteral("red"));
    }
    EXPECT_EQ(Thumbnailer::pageCount(readAll(tiff), FileKind::tiff), 3);
    EXPECT_EQ(Thumbnailer::pageCount(readAll(gif), FileKind::gif), 4);
}

// --- JPEG data ---

TEST(ThumbnailerTests, jpegDataIsJpegAtQualityEighty)
{
    // Given the thumbnail of a letter page, encoded
    const std::optional<QByteArray> jpeg = Thumbnailer::thumbnailJPEG(
        onePage({.content = "1 0 0 rg 0 0 306 792 re f"}), FileKind::pdf, Thumbnailer::maximumPixelSize);
    ASSERT_TRUE(jpeg.has_value());
    ASSERT_EQ(detect(*jpeg), FileKind::jpeg);

    // Then it decodes to the picture's size and colours
    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(text(decoded.size()), "309x400");
    EXPECT_EQ(colourAt(decoded, 50, 200), QStringLiteral("red"));
    EXPECT_EQ(colourAt(decoded, 250, 200), QStringLiteral("white"));

    // And ImageMagick reads its quantisation as quality 80
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thumbnail.jpg"));
    ASSERT_TRUE(write(path, *jpeg));
    QByteArray quality;
    ASSERT_TRUE(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%Q"), path},
                        &quality));
    EXPECT_EQ(quality.trimmed(), "80");

    EXPECT_FALSE(Thumbnailer::jpegData(QImage()).has_value());
}

TEST(ThumbnailerTests, transparentPartsOfAnImageBecomeWhiteInItsJpeg)
{
    // Given a PNG whose left half is transparent and right half black
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(100, 0, 100, 100, Qt::black);
    const QByteArray png = encoded(image, "PNG");

    const std::optional<QByteArray> jpeg = Thumbnailer::thumbnailJPEG(png, detect(png), 400);

    // Then the transparent half is white, not black
    ASSERT_TRUE(jpeg.has_value());
    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(text(decoded.size()), "200x100");
    EXPECT_EQ(colourAt(decoded, 40, 50), QStringLiteral("white"));
    EXPECT_EQ(colourAt(decoded, 160, 50), QStringLiteral("black"));
}

// --- Page counts ---

TEST(ThumbnailerTests, pageCountsAreAtLeastOne)
{
    const QByteArray jpeg = encoded(halves(60, 40, Qt::red, Qt::blue), "JPEG", 90);
    struct Case {
        const char* name;
        QByteArray bytes;
        int expected;
    };
    const Case cases[] = {
        {"PDF of three pages", pdfOf({TestPage{}, TestPage{}, TestPage{.mediaBox = "[0 0 100 50]"}}), 3},
        {"PDF of one page", onePage({}), 1},
        {"PDF without pages", pdfOf({}), 1},
        {"broken PDF", QByteArray("%PDF-1.7\n1 0 obj\n<< /Type /Catal"), 1},
        {"JPEG", jpeg, 1},
        {"unknown bytes", QByteArray("Milk 1.20\nBread 2.10\nTotal 3.30\n"), 1},
        {"no bytes", QByteArray(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Thumbnailer::pageCount(c.bytes, detect(c.bytes)), c.expected);
    }
    // A count asked of the wrong kind falls back as well
    EXPECT_EQ(Thumbnailer::pageCount(jpeg, FileKind::pdf), 1);
}

// --- Bytes that give no picture ---

TEST(ThumbnailerTests, bytesThatCannotBeDecodedGiveNoThumbnail)
{
    const QByteArray jpeg = encoded(halves(300, 200, Qt::red, Qt::blue), "JPEG", 90);
    const QByteArray progressive = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(halves(300, 200, Qt::red, Qt::blue));
        return bytes;
    }();
    ASSERT_TRUE(Thumbnailer::imageThumbnail(jpeg, 400).has_value());
    ASSERT_TRUE(Thumbnailer::imageThumbnail(progressive, 400).has_value());
    std::mt19937 rng(7);
    QByteArray noise(4096, Qt::Uninitialized);
    for (char& byte : noise)
        byte = static_cast<char>(rng());

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"no bytes", QByteArray()},
        {"text", QByteArray("This is a shopping list, not a picture.\nMilk\nBread\n")},
        {"noise", noise},
        {"JPEG cut inside its header", jpeg.left(120)},
        {"JPEG cut inside its pixels", jpeg.left(jpeg.size() / 2)},
        {"JPEG without its end marker", jpeg.chopped(2)},
        {"progressive JPEG cut after its first scans", progressive.left(progressive.size() * 2 / 3)},
        {"PNG declaring 50,000 x 50,000 pixels", pngDeclaring(50000, 50000)},
        {"PNG cut short", encoded(halves(300, 200, Qt::red, Qt::blue), "PNG").left(300)},
        {"HEIF brand with nothing after it", QByteArray("\0\0\0\x18"
                                                        "ftypheic\0\0\0\0mif1heic",
                                                        24)},
        {"PDF header alone", QByteArray("%PDF-1.7\n")},
        {"PDF without pages", pdfOf({})},
        {"PDF page with a crop box of no width", onePage({.entries = "/CropBox [100 100 100 300]"})},
        {"PDF page with a crop box of no height", onePage({.entries = "/CropBox [100 100 300 100]"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileKind kind = detect(c.bytes);
        EXPECT_EQ(text(sizeOf(Thumbnailer::thumbnailImage(c.bytes, kind, 400))), "none");
        EXPECT_FALSE(Thumbnailer::thumbnailJPEG(c.bytes, kind, 400).has_value());
        EXPECT_EQ(Thumbnailer::pageCount(c.bytes, kind), 1);
    }

    // Good bytes under the wrong kind, or asked for at no size, give none too
    EXPECT_FALSE(Thumbnailer::thumbnailJPEG(jpeg, FileKind::unknown, 400).has_value());
    EXPECT_FALSE(Thumbnailer::thumbnailImage(jpeg, FileKind::pdf, 400).has_value());
    EXPECT_FALSE(Thumbnailer::thumbnailImage(onePage({}), FileKind::jpeg, 400).has_value());
    EXPECT_FALSE(Thumbnailer::imageThumbnail(jpeg, 0).has_value());
    EXPECT_FALSE(Thumbnailer::renderPDFPage(onePage({}), 0).has_value());
}

TEST(Thumbnailer, withoutAnInstalledParserNothingIsParsedAndFilesReadAsOnePageWithoutPicture)
{
    const QByteArray pdf = onePage({});
    const QByteArray png = encoded(halves(300, 200, Qt::red, Qt::blue), "PNG");
    ASSERT_TRUE(Thumbnailer::renderPDFPage(pdf, 400).has_value());

    const std::shared_ptr<qb::capture::FileParser> installed = qb::capture::FileParser::installed();
    qb::capture::FileParser::install(nullptr);
    EXPECT_FALSE(Thumbnailer::renderPDFPage(pdf, 400).has_value());
    EXPECT_FALSE(Thumbnailer::thumbnailJPEG(png, FileKind::png, 400).has_value());
    EXPECT_EQ(Thumbnailer::pageCount(pdfOf({TestPage{}, TestPage{}}), FileKind::pdf), 1);
    const qb::capture::FileParser::Summary summary = Thumbnailer::summary(pdf, FileKind::pdf, 400);
    EXPECT_FALSE(summary.thumbnailJPEG.has_value());
    EXPECT_EQ(summary.pageCount, 1);
    qb::capture::FileParser::install(installed);

    // Encoding a picture made here needs no parser.
    QImage drawn(10, 10, QImage::Format_RGB32);
    drawn.fill(Qt::green);
    EXPECT_TRUE(Thumbnailer::jpegData(drawn).has_value());
}

// --- Threads ---

TEST(ThumbnailerTests, threadsMakeTheSameThumbnailsAsOneThreadAlone)
{
    // Given a PDF and a photo, and their thumbnails made on this thread
    const QList<std::pair<QByteArray, FileKind>> files{
        {onePage({.content = "1 0 0 rg 0 0 306 792 re f"}), FileKind::pdf},
        {encoded(halves(1200, 900, Qt::red, Qt::blue), "JPEG", 90), FileKind::jpeg}};
    QList<QByteArray> expected;
    for (const auto& [bytes, kind] : files)
        expected.append(Thumbnailer::thumbnailJPEG(bytes, kind, 400).value_or(QByteArray()));
    ASSERT_FALSE(expected.contains(QByteArray()));

    // When four threads make them again at the same time
    constexpr int kThreads = 4;
    constexpr int kRounds = 3;
    std::vector<QList<QByteArray>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (const auto& [bytes, kind] : files) {
                    made[t].append(Thumbnailer::thumbnailJPEG(bytes, kind, 400).value_or(QByteArray()));
                    made[t].append(QByteArray::number(Thumbnailer::pageCount(bytes, kind)));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Then every thread made exactly those thumbnails and counts
    QList<QByteArray> oneRound;
    for (const QByteArray& jpeg : expected)
        oneRound << jpeg << "1";
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(made[t].size(), kRounds * oneRound.size());
        for (int i = 0; i < made[t].size(); ++i)
            EXPECT_TRUE(made[t][i] == oneRound[i % oneRound.size()]) << "thread " << t << ", item " << i;
    }
}

} // namespace
