#pragma once

#include "Decimal.h"
#include "Locale.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace qb::foundation {

// Plain numbers (no currency) as a locale writes them, through ICU's
// decimal style: its digits, separators and grouping, at most three
// fraction digits when written. Pure functions; any thread.

// `number` in the locale's decimal style, grouping included; empty for NaN.
QString formatDecimalNumber(const Decimal& number, const Locale& locale);

// The number `text` holds in the locale's decimal style, read leniently (ICU's
// lenient parsing: grouping may stand anywhere, signs and spaces are
// forgiven); nothing unless the whole text is read. Not rounded.
std::optional<Decimal> parseDecimalNumberLeniently(QStringView text, const Locale& locale);

} // namespace qb::foundation
