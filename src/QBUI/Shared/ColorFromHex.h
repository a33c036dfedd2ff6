#pragma once

#include <QColor>
#include <QStringView>

#include <optional>

namespace qb::ui {

// The colour of a colour text as categories, tags and document types store
// it ("#8E8E93"): any "#" at either end is dropped, and the rest must be
// exactly six hexadecimal digits (either case), red, green and blue. Nothing
// for anything else (wrong length, another character, a sign, "#" alone,
// empty text); callers fall back to a colour of their own.
std::optional<QColor> colorFromHex(QStringView text);

} // namespace qb::ui
