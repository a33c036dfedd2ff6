#pragma once

// Files for reading tests, made on the spot: text PDFs drawn with Qt, receipt
// pictures, and what the command-line tools of Debian make of them (QR codes,
// searchable scans, turned pages, orientation tags).

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qb::testsupport {

// Runs `program` with `arguments` in `directory`; fails the current test
// (and returns false) when it is missing or does not succeed.
bool runTool(const QString& program, const QStringList& arguments, const QString& directory = QString(),
             QByteArray* output = nullptr);

// A PDF with a text layer, US Letter, one list of lines per page, 14-point
// text from the top. `pictureOnPageOne` is drawn at the top right of page 1,
// `pictureOnPageTwo` at the top of page 2.
struct TextPdf {
    QList<QStringList> pages;
    QImage pictureOnPageOne;
    QImage pictureOnPageTwo;
    QImage headerPicture; // drawn across the top of page 1, above the text
};
QByteArray makeTextPdf(const TextPdf& layout);

// Black text lines on white, `pixelSize` high, as a scan or photo shows a
// receipt.
QImage receiptPicture(const QStringList& lines, int pixelSize = 40, int width = 1200);
// A QR code of `text` as `qrencode` draws it.
QImage qrPicture(const QString& text);

QByteArray encoded(const QImage& image, const char* format);
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace qb::testsupport
