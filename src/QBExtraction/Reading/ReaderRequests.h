#pragma once

#include "TextReader.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <chrono>
#include <optional>

// The requests the text reader sends to a reader process and their answers.
// Both sides are this file: the application encodes requests and decodes
// answers, the reader process decodes requests and runs them (handle).
namespace qb::extraction::ReaderRequests {

using TextResult = foundation::Result<TextReader::Result, TextReader::Failure>;

// The text-layer test of a PDF: its rows, or nothing.
QByteArray textLayer(const QByteArray& bytes);
std::optional<std::optional<QStringList>> decodeTextLayer(const QByteArray& answer);

// Logo text and barcodes of page 1 added to text-layer rows.
QByteArray enrich(const QByteArray& bytes, const QStringList& rows, std::chrono::milliseconds timeLeft,
                  const QString& languages = QStringLiteral("eng"));
// Recognition of page 1 of a PDF or of an image.
QByteArray readContents(const QByteArray& bytes, bool isPDF, std::chrono::milliseconds timeLeft,
                        const QString& languages = QStringLiteral("eng"));
// Nothing when the answer is not one.
std::optional<TextResult> decodeText(const QByteArray& answer);

// The warm-up of the process's recognition engine.
QByteArray warmUp(std::chrono::milliseconds timeLeft);

// The picture of page 1 of a PDF or of image 0 of an image file, its longer
// side `maxPixelSize`; the answer holds it, or nothing.
QByteArray picture(const QByteArray& bytes, bool isPDF, int maxPixelSize);
std::optional<std::optional<QImage>> decodePicture(const QByteArray& answer);

// The number of pages or images; the answer holds it.
QByteArray pageCount(const QByteArray& bytes, bool isPDF);
std::optional<int> decodePageCount(const QByteArray& answer);

// picture() encoded as JPEG at `jpegQuality`; the answer holds it, or
// nothing.
QByteArray thumbnailJPEG(const QByteArray& bytes, bool isPDF, int maxPixelSize, int jpegQuality);
std::optional<std::optional<QByteArray>> decodeThumbnailJPEG(const QByteArray& answer);

// The picture of page `pageIndex` (from 0) of a PDF, as shown, or of image
// 0 of an image file (page 0 only), its longer side `maxPixelSize` (a PDF
// page scaled up or down, an image only down); carried as raw RGB32 pixels.
QByteArray pagePicture(const QByteArray& bytes, bool isPDF, int pageIndex, int maxPixelSize);
std::optional<std::optional<QImage>> decodePagePicture(const QByteArray& answer);

// The keywords entry of a PDF's document information, or nothing.
QByteArray documentKeywords(const QByteArray& bytes);
std::optional<std::optional<QString>> decodeDocumentKeywords(const QByteArray& answer);

// Page 1 of a PDF: its rotation in degrees and how many annotations it
// carries; the answer holds both, or nothing for bytes that do not open as a
// PDF with a page.
QByteArray firstPageMarks(const QByteArray& bytes);
struct PageMarks {
    int rotation = 0;
    int annotationCount = 0;
};
std::optional<std::optional<PageMarks>> decodeFirstPageMarks(const QByteArray& answer);

// The reader process's side: runs one request and encodes its answer. A
// request it cannot decode gets an empty answer.
QByteArray handle(const QByteArray& request);

} // namespace qb::extraction::ReaderRequests
