#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace qb::platform::pdf {

// True when page 1's own content stream sets text rendering mode 3
// (invisible text, as searchable scans lay over their page picture): the
// operator "Tr" with the integer operand 3, as parsed, not a text search.
// False for bytes that do not open, a missing page 1, forms drawn by the
// page, other pages and an operand written as a real number.
bool pageOneSetsInvisibleText(const QByteArray& data);

// For each page, in order, about how much text it can show: the bytes of
// the strings in its content streams, in the form XObjects they draw and in
// its annotations' appearances (a hexadecimal string counts half its
// digits), each stream once per page. A measure taken without laying any
// text out, so that a page holding far more text than any receipt can be
// passed over before a text layer is made of it. Nothing for bytes that do
// not open; a stream that does not decode counts as empty.
std::optional<QList<qint64>> pageTextSizes(const QByteArray& data);

// The document with page 1's own content cut short after the text-showing
// operator whose strings pass `textBytes` in all, the text objects and saved
// graphics states open there closed: a page holding far more text than any
// receipt laid out in a bounded time. The bytes as they are when page 1
// shows less; nothing for bytes that do not open or content that does not
// parse.
std::optional<QByteArray> withPageOneCut(const QByteArray& data, qint64 textBytes);

} // namespace qb::platform::pdf
