#pragma once

#include <QString>
#include <QStringView>

namespace qb::core {

// The form in which names and typed text are compared. Both functions are
// pure and may be called from any thread.

// `text` folded for case, diacritics and width without a locale, then
// trimmed of white space and line breaks at both ends; inner white space is
// kept as it is. Two names are the same name when their folded forms are
// equal; containment folds both sides and searches one in the other.
QString foldForMatching(QStringView text);

// True when `text` holds at least one code point whose general category is
// not Format (Cf). White space and control characters count as visible; a
// text of only direction marks, zero-width joiners or byte-order marks does
// not.
bool containsVisibleCharacter(QStringView text);

} // namespace qb::core
