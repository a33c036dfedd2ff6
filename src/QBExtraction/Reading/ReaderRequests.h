#pragma once

#include "TextReader.h"

#include <QByteArray>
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
QByteArray enrich(const QByteArray& bytes, const QStringList& rows, std::chrono::milliseconds timeLeft);
// Recognition of page 1 of a PDF or of an image.
QByteArray readContents(const QByteArray& bytes, bool isPDF, std::chrono::milliseconds timeLeft);
// Nothing when the answer is not one.
std::optional<TextResult> decodeText(const QByteArray& answer);

// The warm-up of the process's recognition engine.
QByteArray warmUp(std::chrono::milliseconds timeLeft);

// The reader process's side: runs one request and encodes its answer. A
// request it cannot decode gets an empty answer.
QByteArray handle(const QByteArray& request);

} // namespace qb::extraction::ReaderRequests
