/*
 * Turns text and pictures into test inputs: PDFs and images are drawn with QPainter, and QR codes
 * come from an external tool. Images are handed on as QImage, so a drawn receipt or QR code can be
 * placed in a PDF or encoded to bytes. A failed tool run is recorded as a test failure and also
 * shows in the return value, since ADD_FAILURE does not stop the test.
 */
#include "ReadingFixtures.h"

#include "GuiApplication.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace qb::testsupport {

bool runTool(const QString& program, const QStringList& arguments, const QString& directory,
             QByteArray* output)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is not installed (see deps/debian.txt)";
        return false;
    }
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    // OpenMP threads that spin waiting for one another take minutes on a
    // machine busy with other tests; one thread takes seconds.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A tool that cannot start, crashes, exits non-zero or runs past two minutes ends up here. One
    // still running is killed when `process` is destroyed.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QByteArray makeTextPdf(const TextPdf& layout)
{
    guiApplication();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope matters: the painter and then the writer are destroyed at its end, which
        // completes the PDF in `bytes`. Returned any earlier, the document would be cut short.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72); // painter units are points
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        painter.setFont(font);
        for (qsizetype page = 0; page < layout.pages.size(); ++page) {
            // The writer starts out on its first page, so a new one is begun only from the second
            // on.
            if (page > 0)
                writer.newPage();
            double y = 72;
            if (page == 0 && !layout.headerPicture.isNull()) {
                // Scaled to 300 points wide with its proportions kept: a 600 by 200 picture is 100
                // high and ends at y 130, above the first baseline at 150.
                painter.drawImage(
                    QRectF(72, 30, 300, 300.0 * layout.headerPicture.height() / layout.headerPicture.width()),
                    layout.headerPicture);
                y = 150;
            }
            for (const QString& line : layout.pages[page]) {
                painter.drawText(QPointF(72, y), line);
                y += 20;
            }
            // The last branch makes the whole expression a temporary, which the const reference
            // keeps alive for the rest of the loop body.
            const QImage& picture = page == 0   ? layout.pictureOnPageOne
                                    : page == 1 ? layout.pictureOnPageTwo
                                                : QImage();
            if (!picture.isNull())
                painter.drawImage(QRectF(400, 60, 150, 150), picture);
        }
    }
    return bytes;
}

QImage receiptPicture(const QStringList& lines, int pixelSize, int width)
{
    guiApplication();
    const int lineHeight = pixelSize * 2;
    QImage image(width, lineHeight * int(lines.size() + 2), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Baseline of the first line. At pixel size 40 with three lines, baselines fall at 120, 200
    // and 280 in an image 400 high.
    int y = lineHeight + pixelSize;
    for (const QString& line : lines) {
        painter.drawText(QPoint(pixelSize * 2, y), line);
        y += lineHeight;
    }
    return image;
}

QImage qrPicture(const QString& text)
{
    QByteArray png;
    // The "-" after "-o" sends the PNG to standard output, so no temporary file is needed. A
    // failed run gives a null image.
    if (!runTool(QStringLiteral("qrencode"),
                 {QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("-s"), QStringLiteral("8"),
                  QStringLiteral("-m"), QStringLiteral("4"), text},
                 QString(), &png))
        return {};
    return QImage::fromData(png, "PNG");
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// An unreadable file and an empty one both give an empty array.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Existing content is replaced. A short write counts as failure, while an empty array succeeds
    // and leaves an empty file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace qb::testsupport
