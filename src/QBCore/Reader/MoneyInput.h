#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace qb::foundation {
class Locale;
} // namespace qb::foundation

// Between the person's typing and the model's amounts. Both functions are pure
// and may be called from any thread; the locale data comes from ICU.
namespace qb::core::MoneyInput {

// The amount a person typed in `locale`, or nothing when the text holds no one
// readable amount. Forgiving about what surrounds the number (currency
// symbols and codes, words, spaces, a sign as "-", a minus sign, a dash or
// parentheses, before or after), strict about the number itself: grouping
// separators must stand where the locale itself puts them, a "." or "," that
// is neither of the locale's separators is a decimal point only when at most
// two digits follow it and nothing is grouped, and anything else inside the
// number refuses the text. Digits of every script count by their value;
// invisible format marks are skipped. No rounding: callers round to their
// currency's digits themselves.
std::optional<foundation::Decimal> parse(QStringView text, const foundation::Locale& locale);

// `amount` in the locale's currency format for `currencyCode` (an ISO 4217
// code, either case): the locale decides the symbol and its place, the
// separators and the negative form; the fraction digits are the currency's
// standard ones, rounded half to even. A code that is not three ASCII letters
// shows as the unknown currency (the generic currency sign).
QString format(const foundation::Decimal& amount, QStringView currencyCode, const foundation::Locale& locale);

// `amount` as a plain number for a person to edit in `locale`: the locale's
// digits, decimal and grouping separators and minus sign, no currency, and
// 0 to 4 fraction digits (trailing zeros dropped; more digits are rounded
// half away from zero). parse() reads the text back as the same amount.
QString formatForEditing(const foundation::Decimal& amount, const foundation::Locale& locale);

// `number` in the locale's standard decimal format: its digits, separators
// and grouping, 0 to 3 fraction digits (rounded half to even), no currency.
QString formatNumber(const foundation::Decimal& number, const foundation::Locale& locale);

} // namespace qb::core::MoneyInput
