#pragma once

#include <QByteArray>

namespace qb::platform::pdf {

// True when page 1's own content stream sets text rendering mode 3
// (invisible text, as searchable scans lay over their page picture): the
// operator "Tr" with the integer operand 3, as parsed, not a text search.
// False for bytes that do not open, a missing page 1, forms drawn by the
// page, other pages and an operand written as a real number.
bool pageOneSetsInvisibleText(const QByteArray& data);

} // namespace qb::platform::pdf
