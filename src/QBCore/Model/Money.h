#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace qb::core::Money {

using foundation::Decimal;

// Stateless operations on decimal amounts; every one is a pure function that
// any thread may call. Rounding is always half away from zero, on the
// decimal value itself.

// The currency's minor-unit digits from the CLDR data (2 for USD and EUR, 0
// for JPY, 3 for KWD), and 2 for a code the data does not know.
int fractionDigits(const QString& currencyCode);

// `amount` rounded to the currency's fraction digits.
Decimal rounded(const Decimal& amount, const QString& currencyCode);

// `amount` rounded to `scale` digits after the point; an amount with fewer
// digits is unchanged.
Decimal roundedToScale(const Decimal& amount, int scale);

// `amount` as the plain number a file name carries: "." as the point, no
// grouping, at least the currency's fraction digits and at most 3 (or the
// currency's, when it has more), rounded beyond that: 12.5 USD "12.50",
// 1234.567 USD "1234.567", 1.23456 USD "1.235", 1000 JPY "1000".
QString plainText(const Decimal& amount, const QString& currencyCode);

// Reads an amount out of loosely written text ("$1,234.56", "USD 12.50",
// "€ -3.5"): commas and white space are dropped, anything before the first
// number character, minus or point is skipped, and the rest must be plain
// ASCII digits with at most one point and a minus only in front. Commas are
// never a decimal separator: "1.234,56" reads as 1.23456. Gives nothing for
// any text without such an amount, and for a number too large for a Decimal.
std::optional<Decimal> parseAmount(QStringView text);

// The decimal a person would write for `value`: its shortest round-trip text
// ("2.675", "1e-05") read as a decimal and rounded to `scale` digits. 0 for
// infinities and NaN.
Decimal decimalFromDouble(double value, int scale);

} // namespace qb::core::Money
