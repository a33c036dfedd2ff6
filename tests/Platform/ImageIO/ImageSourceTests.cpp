#include "Platform/ImageIO/ImageSource.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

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
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return ::testing::AssertionFailure()
               << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    const std::array<std::pair<QColor, const char*>, 4> named{
        {{Qt::red, "red"}, {QColor(0, 128, 0), "green"}, {Qt::blue, "blue"}, {Qt::white, "white"}}};
    for (const auto& [reference, name] : named) {
        if (std::abs(colour.red() - reference.red()) < 40 &&
            std::abs(colour.green() - reference.green()) < 40 &&
            std::abs(colour.blue() - reference.blue()) < 40)
            return QString::fromLatin1(name);
    }
    return colour.name();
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
    QImage small(QSize(4, 4), QImage::Format_RGB32);
    small.fill(Qt::white);
    QByteArray png = encoded(small, "PNG");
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

TEST(ImageSourceTests, jpegWithOrientationSixComesOutUpright)
{
    // Given a landscape JPEG, dark on the left, tagged to be shown turned a
    // quarter clockwise
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(halvesImage(200, 100).save(path, "JPEG", 95));
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-Orientation#=6"),
                                                 QStringLiteral("-overwrite_original"), path}));
    const ImageSource source(readFile(path));
    ASSERT_TRUE(source.isValid());
    EXPECT_EQ(source.count(), 1);
    EXPECT_EQ(source.size(0), QSize(200, 100));

    // When it is pictured upright, then the dark half is at the top
    const QImage upright = source.thumbnail(0, 1000);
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
        EXPECT_TRUE(source.thumbnail(4, 400).isNull());
        EXPECT_TRUE(source.thumbnail(-1, 400).isNull());
    }
}

TEST(ImageSourceTests, heicImagesAreReadPrimaryFirst)
{
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    if (encoder.isEmpty())
        GTEST_SKIP() << "heif-enc (Debian package libheif-examples) is not installed; no HEIC file to read";

    // Given a HEIC file of two images, the first one primary
    QTemporaryDir dir;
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
    ASSERT_EQ(second.size(), QSize(16, 40));
    EXPECT_EQ(colourAt(second, 8, 20), QStringLiteral("blue"));
    EXPECT_TRUE(source.thumbnail(2, 40).isNull());
}

TEST(ImageSourceTests, bytesThatGiveNoPictureAreRefusedWithoutCrashing)
{
    const QByteArray jpeg = encoded(halvesImage(300, 200), "JPEG", 90);
    const QByteArray gigantic = pngDeclaring(50000, 50000);
    ASSERT_EQ(ImageSource(gigantic).size(0), QSize(50000, 50000));

    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
    };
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
    EXPECT_EQ(source.size(0), QSize(300, 200));
}

TEST(ImageSourceTests, largeJpegIsPicturedAtTheRequestedSize)
{
    // Given a 6000 × 8000 JPEG, dark on the left
    const ImageSource source(encoded(halvesImage(6000, 8000), "JPEG", 80));
    ASSERT_TRUE(source.isValid());
    EXPECT_EQ(source.size(0), QSize(6000, 8000));

    const QImage thumbnail = source.thumbnail(0, 3000);
    ASSERT_EQ(thumbnail.size(), QSize(2250, 3000));
    EXPECT_TRUE(isDark(thumbnail, 500, 1500));
    EXPECT_TRUE(isLight(thumbnail, 1750, 1500));

    // A picture is never made larger than the image
    EXPECT_EQ(ImageSource(encoded(halvesImage(60, 80), "PNG")).thumbnail(0, 3000).size(), QSize(60, 80));
}

} // namespace
