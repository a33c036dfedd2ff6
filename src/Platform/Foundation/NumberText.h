#pragma once

#include "Decimal.h"
#include "Locale.h"

#include <QString>
#include <QStringList>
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

// A whole number with the locale's grouping ("1,234").
QString formatInteger(qint64 number, const Locale& locale);

// A share (0.42) as the locale writes percentages ("42%"), with between
// `minimumFractionDigits` and `maximumFractionDigits` digits after the
// point, rounded half away from zero; with `alwaysSign` also "+0%".
QString formatPercent(double share, int minimumFractionDigits, int maximumFractionDigits, bool alwaysSign,
                      const Locale& locale);

// An amount as currency in `currencyCode` with no fraction digits
// ("$1,200"), for chart axes; empty for a value that is not a number.
QString formatWholeCurrency(double amount, QStringView currencyCode, const Locale& locale);

// Items joined as the locale writes a list of the kind "and" at standard
// width ("EUR and GBP", "CHF, EUR, and GBP").
QString formatAndList(const QStringList& items, const Locale& locale);

} // namespace qb::foundation
