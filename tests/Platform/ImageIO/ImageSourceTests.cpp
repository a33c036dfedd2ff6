/*
 * Checks that an image source counts, measures and pictures the images in a block of encoded
 * bytes, and refuses bytes it cannot picture. Test files come from Qt's writers, from command-line
 * tools, or from PNG chunks put together by hand where a header must lie or the pixels are too
 * many to hold. Most pictures are dark on the left and light on the right, so a few probed pixels
 * reveal a turn, a shift or a bad scale. The memory test reads Linux's /proc and measures the
 * whole process, so its reset and readings must closely surround the decoding.
 */
#include "Platform/ImageIO/ImageSource.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QImageReader>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using qb::platform::imageio::ImageSource;

namespace {

// Runs a command-line tool and reports why it failed; a missing tool is a
// failure, never a pass.
::testing::AssertionResult run(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return ::testing::AssertionFailure() << program.toStdString() << " is not installed";
    QProcess process;
    process.start(path, arguments);
    // A false return covers a tool that did not start as well as one still running after 60
    // seconds. The exit code means something only after a normal exit, so the status is tested
    // first.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return ::testing::AssertionFailure()
               << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

// A file that cannot be opened gives the same empty array as an empty file; callers notice when
// the source built from it is not valid.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A quality of -1 leaves the choice to the format's writer. The result of save() is not reported,
// so a failure shows only in the bytes.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A picture whose left half is black and right half white.
QImage halvesImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::black);
    return image;
}

// The limits of isDark and isLight leave a gap from 64 to 192, so JPEG noise is tolerated while an
// even mix of black and white, about 128, counts as neither.
bool isDark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 64;
}

bool isLight(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) > 192;
}

// The colour name of a pixel that is near one of a few pure colours.
QString colourAt(const QImage& image, int x, int y)
{
    const QColor colour = image.pixelColor(x, y);
    // Green is 0, 128, 0 as in the SVG colour names, not Qt::green, which is 0, 255, 0.
    const std::array<std::pair<QColor, const char*>, 4> named{
        {{Qt::red, "red"}, {QColor(0, 128, 0), "green"}, {Qt::blue, "blue"}, {Qt::white, "white"}}};
    for (const auto& [reference, name] : named) {
        // Each channel may be off by up to 39: 230, 20, 10 is still red, while 215, 0, 0 is not.
        // Alpha is not compared.
        if (std::abs(colour.red() - reference.red()) < 40 &&
            std::abs(colour.green() - reference.green()) < 40 &&
            std::abs(colour.blue() - reference.blue()) < 40)
            return QString::fromLatin1(name);
    }
    // An unmatched colour comes back as its hex code, so a failed comparison prints what was
    // really there.
    return colour.name();
}

// The CRC that ends a PNG chunk: it starts from all ones, takes the lowest bit first and is
// inverted at the end. A reader that checks it would reject a chunk with another value.
std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= std::uint8_t(byte);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(QByteArray& bytes, std::uint32_t value)
{
    // The highest byte goes first, as PNG stores its numbers: 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    // The checksum covers type and data, but the length counts the data alone. An empty IEND
    // therefore has length 0 and still takes 12 bytes.
    const QByteArray body = QByteArray(type) + data;
    appendBigEndian(png, std::uint32_t(data.size()));
    png.append(body);
    appendBigEndian(png, crc32(body));
}

// A greyscale PNG of `side` × `side` pixels, black on the left half and
// white on the right, written row by row: the test never holds the pixels.
// Rows that repeat compress to almost nothing.
QByteArray largeGreyPng(int side)
{
    QByteArray header;
    appendBigEndian(header, std::uint32_t(side));
    appendBigEndian(header, std::uint32_t(side));
    // The length is given because the literal holds zero bytes, at which a plain append would
    // stop. With two 4-byte sides this makes the 13 bytes of an IHDR.
    header.append("\x08\x00\x00\x00\x00", 5); // 8-bit grey, not interlaced

    // One byte more than the pixels, because each PNG row starts with its filter type. For a side
    // of 15000, entries 1 to 7500 turn black and the rest stay white.
    std::vector<unsigned char> row(size_t(side) + 1, 255);
    row[0] = 0; // no filter
    std::fill(row.begin() + 1, row.begin() + 1 + side / 2, 0);
    z_stream stream{};
    // Run-length matching suits rows of two long runs, and 15 window bits with a positive sign
    // give the zlib wrapper that PNG requires.
    deflateInit2(&stream, 1, Z_DEFLATED, 15, 9, Z_RLE);
    QByteArray compressed;
    std::vector<unsigned char> out(1 << 16);
    // One round more than there are rows: the last passes no input and only finishes the stream.
    for (int y = 0; y <= side; ++y) {
        const bool last = y == side;
        // Set anew each round, since deflate() moves the pointer through the row and counts the
        // input down.
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        // A full output buffer may mean that more is waiting, so deflate() is called until it
        // leaves room to spare.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()),
                              qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// The most memory this process has held since resetPeakMemory(), in MB.
long peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The kernel gives the figure in kB, and stol() skips the blanks before it and stops at
        // the unit: "VmHWM:  20480 kB" gives 20. Without such a line the result is -1.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

// Writing 5 here makes Linux lower the recorded peak to what the process holds now. The flush
// brings a refused write to light before the result is returned.
bool resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

// A small PNG file whose header declares width × height pixels.
QByteArray pngDeclaring(std::uint32_t width, std::uint32_t height)
{
    // A genuine 4 × 4 PNG supplies everything but the two sides, so only the declared size
    // disagrees with the pixels.
    QImage small(QSize(4, 4), QImage::Format_RGB32);
    small.fill(Qt::white);
    QByteArray png = encoded(small, "PNG");
    QByteArray body("IHDR");
    appendBigEndian(body, width);
    appendBigEndian(body, height);
    // Skips the signature, the chunk's length and type, and the old width and height, 8 bytes
    // each.
    body.append(png.mid(8 + 8 + 8, 5)); // depth, colour type, compression, filter, interlace
    QByteArray chunk;
    appendBigEndian(chunk, 13);
    chunk.append(body);
    appendBigEndian(chunk, crc32(body));
    // The old IHDR took 25 bytes: 4 of length, 4 of type, 13 of data and 4 of checksum. The new
    // one takes its place right after the signature.
    return png.left(8) + chunk + png.mid(8 + 25);
}

TEST(ImageSourceTests, jpegWithOrientationSixComesOutUpright)
{
    // Given a landscape JPEG, dark on the left, tagged to be shown turned a
    // quarter clockwise
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(halvesImage(200, 100).save(path, "JPEG", 95));
    // The # makes exiftool take 6 as the raw tag value instead of looking for a description.
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-Orientation#=6"),
                                                 QStringLiteral("-overwrite_original"), path}));
    const ImageSource source(readFile(path));
    ASSERT_TRUE(source.isValid());
    EXPECT_EQ(source.count(), 1);
    // The size is that of the stored pixels; the orientation does not swap its sides.
    EXPECT_EQ(source.size(0), QSize(200, 100));

    // When it is pictured upright, then the dark half is at the top
    const QImage upright = source.thumbnail(0, 1000);
    // A quarter turn clockwise brings the left edge to the top. The limit of 1000 exceeds both
    // sides, so nothing is scaled.
    ASSERT_EQ(upright.size(), QSize(100, 200));
    EXPECT_TRUE(isDark(upright, 50, 20));
    EXPECT_TRUE(isLight(upright, 50, 180));

    // and scaling applies to the upright picture
    const QImage small = source.thumbnail(0, 100);
    ASSERT_EQ(small.size(), QSize(50, 100));
    EXPECT_TRUE(isDark(small, 25, 10));
    EXPECT_TRUE(isLight(small, 25, 90));

    // and without the orientation the picture is as stored
    const QImage stored = source.thumbnail(0, 1000, false);
    ASSERT_EQ(stored.size(), QSize(200, 100));
    EXPECT_TRUE(isDark(stored, 20, 50));
    EXPECT_TRUE(isLight(stored, 180, 50));
}

TEST(ImageSourceTests, multiImageFilesAreCountedAndEachImageIsReachable)
{
    struct Case {
        const char* fileName;
        QStringList options;
    };
    const Case cases[] = {
        {"pages.tif", {}},
        {"frames.gif",
         {QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-loop"), QStringLiteral("0")}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const QString path = dir.filePath(QString::fromLatin1(c.fileName));
        // The GIF options come before the colours because convert applies such settings to the
        // images named after them.
        QStringList arguments = c.options;
        arguments << QStringLiteral("-size") << QStringLiteral("40x30") << QStringLiteral("xc:red")
                  << QStringLiteral("xc:green") << QStringLiteral("xc:blue") << QStringLiteral("xc:white")
                  << path;
        ASSERT_TRUE(run(QStringLiteral("convert"), arguments));

        const ImageSource source(readFile(path));
        ASSERT_TRUE(source.isValid());
        EXPECT_EQ(source.count(), 4);
        EXPECT_EQ(source.size(2), QSize(40, 30));
        const QStringList expected{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"),
                                   QStringLiteral("white")};
        for (int index = 0; index < 4; ++index) {
            const QImage image = source.thumbnail(index, 400);
            ASSERT_EQ(image.size(), QSize(40, 30)) << index;
            EXPECT_EQ(colourAt(image, 20, 15), expected[index]) << index;
        }
        // Valid indexes run from 0 to 3; one past either end gives a null image.
        EXPECT_TRUE(source.thumbnail(4, 400).isNull());
        EXPECT_TRUE(source.thumbnail(-1, 400).isNull());
    }
}

TEST(ImageSourceTests, heicImagesAreReadPrimaryFirst)
{
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    // Skips where run() would fail, so the suite still passes without this one encoder.
    if (encoder.isEmpty())
        GTEST_SKIP() << "heif-enc (Debian package libheif-examples) is not installed; no HEIC file to read";

    // Given a HEIC file of two images, the first one primary
    QTemporaryDir dir;
    // The two images differ in shape as well as colour, so swapping them would show in size() too.
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(32, 80, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString redPath = dir.filePath(QStringLiteral("red.png"));
    const QString bluePath = dir.filePath(QStringLiteral("blue.png"));
    const QString heicPath = dir.filePath(QStringLiteral("two.heic"));
    ASSERT_TRUE(red.save(redPath));
    ASSERT_TRUE(blue.save(bluePath));
    ASSERT_TRUE(run(encoder, {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"), heicPath,
                              redPath, bluePath}));

    const ImageSource source(readFile(heicPath));
    ASSERT_TRUE(source.isValid());
    EXPECT_EQ(source.count(), 2);
    EXPECT_EQ(source.size(0), QSize(64, 48));
    EXPECT_EQ(source.size(1), QSize(32, 80));

    const QImage first = source.thumbnail(0, 1000);
    ASSERT_EQ(first.size(), QSize(64, 48));
    EXPECT_EQ(colourAt(first, 32, 24), QStringLiteral("red"));
    const QImage second = source.thumbnail(1, 40);
    // The longer side sets the scale: 80 to 40 halves the width from 32 to 16.
    ASSERT_EQ(second.size(), QSize(16, 40));
    EXPECT_EQ(colourAt(second, 8, 20), QStringLiteral("blue"));
    EXPECT_TRUE(source.thumbnail(2, 40).isNull());
}

TEST(ImageSourceTests, bytesThatGiveNoPictureAreRefusedWithoutCrashing)
{
    const QByteArray jpeg = encoded(halvesImage(300, 200), "JPEG", 90);
    const QByteArray gigantic = pngDeclaring(50000, 50000);
    // Shows that the altered header is accepted, so the null picture below is not due to a
    // malformed chunk.
    ASSERT_EQ(ImageSource(gigantic).size(0), QSize(50000, 50000));

    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
    };
    // valid means that the format is recognised and an image counted, not that its pixels can be
    // decoded. In the HEIF bytes, 0x18 is the box's own length of 24, and the literal is split
    // there because the f of ftyp would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"no bytes", QByteArray(), false},
        {"text", QByteArray("This is a shopping list, not a picture.\nMilk\nBread\n"), false},
        {"zeros", QByteArray(4096, '\0'), false},
        {"JPEG cut inside its header", jpeg.left(120), true},
        {"PNG declaring 50,000 x 50,000 pixels", gigantic, true},
        {"HEIF brand with nothing after it",
         QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1heic",
                    24),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageSource source(c.bytes);
        EXPECT_EQ(source.isValid(), c.valid);
        EXPECT_EQ(source.count(), c.valid ? 1 : 0);
        // Also asked of sources with a count of 0, where index 0 is already out of range.
        EXPECT_TRUE(source.thumbnail(0, 3000).isNull());
    }
}

TEST(ImageSourceTests, jpegCutInsideItsPixelsGivesNoCrashAndNoWrongSize)
{
    // A decoder may show the part it has read; it must not invent a size.
    const QByteArray jpeg = encoded(halvesImage(300, 200), "JPEG", 90);
    const ImageSource source(jpeg.left(jpeg.size() / 2));
    const QImage image = source.thumbnail(0, 3000);
    if (!image.isNull()) {
        EXPECT_EQ(image.size(), QSize(300, 200));
    }
    // The size stands in the header, ahead of the pixels, so it is known even when no picture
    // comes out.
    EXPECT_EQ(source.size(0), QSize(300, 200));
}

TEST(ImageSourceTests, largeJpegIsPicturedAtTheRequestedSize)
{
    // Given a 6000 × 8000 JPEG, dark on the left
    const ImageSource source(encoded(halvesImage(6000, 8000), "JPEG", 80));
    ASSERT_TRUE(source.isValid());
    EXPECT_EQ(source.size(0), QSize(6000, 8000));

    const QImage thumbnail = source.thumbnail(0, 3000);
    // 3000 / 8000 is 0.375, and 6000 × 0.375 is 2250. The halves then meet at column 1125, between
    // the two probes.
    ASSERT_EQ(thumbnail.size(), QSize(2250, 3000));
    EXPECT_TRUE(isDark(thumbnail, 500, 1500));
    EXPECT_TRUE(isLight(thumbnail, 1750, 1500));

    // A picture is never made larger than the image
    EXPECT_EQ(ImageSource(encoded(halvesImage(60, 80), "PNG")).thumbnail(0, 3000).size(), QSize(60, 80));
}

TEST(ImageSourceTests, aPngLargerThanQtDecodesWholeIsPicturedReducedWithinLittleMemory)
{
    // 225 megapixels of grey: Qt's reader would need 225 MB at once, which
    // its allocation limit (128 MB unless raised) refuses.
    const QByteArray png = largeGreyPng(15000);
    // Keeps the encoded file under 1 MiB, so the growth measured below comes from decoding.
    ASSERT_LT(png.size(), 1 << 20);
    const ImageSource source(png);
    ASSERT_TRUE(source.isValid());
    ASSERT_EQ(source.size(0), QSize(15000, 15000));
    // The refusals at the end rest on this limit; a raised one could let the whole image through.
    ASSERT_EQ(QImageReader::allocationLimit(), 128);

    // Earlier work in this process may have left a higher peak, which would hide any growth during
    // the calls below.
    ASSERT_TRUE(resetPeakMemory());
    const long before = peakMegabytes();
    const QImage thumbnail = source.thumbnail(0, 400);
    const QImage forReading = source.reduced(0, 4'000'000);
    const long grew = peakMegabytes() - before;

    ASSERT_EQ(thumbnail.size(), QSize(400, 400));
    EXPECT_TRUE(isDark(thumbnail, 100, 200));
    EXPECT_TRUE(isLight(thumbnail, 300, 200));
    // The column of pixels where the halves meet averages both.
    EXPECT_EQ(thumbnail.format(), QImage::Format_Grayscale8);
    // 4 of 225 megapixels scales each side by 2/15, so 15000 becomes 2000. Column 1000 then starts
    // at 1000 × 7.5 = 7500, just where white begins, which is why neighbouring columns can be
    // probed.
    ASSERT_EQ(forReading.size(), QSize(2000, 2000));
    EXPECT_TRUE(isDark(forReading, 999, 1000));
    EXPECT_TRUE(isLight(forReading, 1000, 1000));
    // A row of the file and the pictures, not the image.
    EXPECT_LT(grew, 40);
    RecordProperty("peakGrowthMegabytes", int(grew));

    // The whole image is what Qt would refuse: refused here as well,
    // without trying.
    EXPECT_TRUE(source.reduced(0, 0).isNull());
    // 15000 × 15000 is exactly this budget, so no reduction applies and the request equals the one
    // without a budget.
    EXPECT_TRUE(source.reduced(0, 225'000'000).isNull());
}

TEST(ImageSourceTests, reducedPicturesKeepTheirAspectWithinTheBudget)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        // Counted in pixels, with 0 for no limit. The 270,000 pixels of the wide image fit in
        // 300,000; a budget of 30,000 is a ninth of them, so each side shrinks to a third. Even a
        // budget of 1 leaves no side at zero.
        qint64 budget;
        QSize expected;
    };
    const QImage wide = halvesImage(900, 300);
    const Case cases[] = {
        {"PNG within the budget stays whole", encoded(wide, "PNG"), 300'000, QSize(900, 300)},
        {"PNG over the budget", encoded(wide, "PNG"), 30'000, QSize(300, 100)},
        {"JPEG over the budget", encoded(wide, "JPEG", 90), 30'000, QSize(300, 100)},
        {"TIFF over the budget", encoded(wide, "TIFF"), 30'000, QSize(300, 100)},
        {"no budget", encoded(wide, "PNG"), 0, QSize(900, 300)},
        {"a budget of one pixel", encoded(wide, "PNG"), 1, QSize(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = ImageSource(c.bytes).reduced(0, c.budget);
        ASSERT_EQ(image.size(), c.expected);
        // The single-pixel picture has no halves to tell apart.
        if (image.width() >= 10) {
            EXPECT_TRUE(isDark(image, image.width() / 4, image.height() / 2));
            EXPECT_TRUE(isLight(image, image.width() * 3 / 4, image.height() / 2));
        }
    }
}

TEST(ImageSourceTests, pngReadReducedMatchesWhatQtDecodes)
{
    // Colour, transparency, a palette and 16 bits: the reduced reader gives
    // the colours Qt's whole decode gives.
    QImage colour(200, 100, QImage::Format_ARGB32);
    colour.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is copied and converted.
        QPainter painter(&colour);
        painter.fillRect(0, 0, 100, 100, Qt::red);
        painter.fillRect(100, 0, 50, 100, QColor(0, 128, 0));
    }
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        {"RGBA", colour},
        {"RGB", colour.convertToFormat(QImage::Format_RGB32)},
        {"palette", colour.convertToFormat(QImage::Format_Indexed8)},
        {"16-bit", colour.convertToFormat(QImage::Format_RGBA64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Halving puts red in columns 0 to 49, green in 50 to 74 and the unpainted part in 75 to
        // 99, so each probe lies well inside its area.
        const QImage reduced = ImageSource(encoded(c.image, "PNG")).thumbnail(0, 100);
        ASSERT_EQ(reduced.size(), QSize(100, 50));
        EXPECT_EQ(colourAt(reduced, 25, 25), QStringLiteral("red"));
        EXPECT_EQ(colourAt(reduced, 60, 25), QStringLiteral("green"));
        const QRgb outside = reduced.pixel(90, 25);
        // The unpainted part must stay transparent, but only in formats that carry alpha; the RGB
        // case passes with whatever colour it has there.
        EXPECT_TRUE(qAlpha(outside) == 0 || !c.image.hasAlphaChannel()) << qAlpha(outside);
    }
    // A PNG cut inside its pixels gives no picture.
    const QByteArray whole = encoded(colour, "PNG");
    // The closing IEND takes 12 of these 40 bytes, so the cut reaches into the chunk before it.
    EXPECT_TRUE(ImageSource(whole.left(whole.size() - 40)).thumbnail(0, 100).isNull());
}

} // namespace
