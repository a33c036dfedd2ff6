#pragma once

#include "Locale.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <optional>

namespace qb::foundation {

// Reading dates that a person typed, the way a locale writes them. Every
// reader is strict (ICU's lenient parsing off) and reads only a text it
// consumes whole. Pure functions over ICU's data; any thread.

// The locale's own pattern for the fields an ICU skeleton asks for ("yMd":
// "M/d/y" in en_US, "d.M.y" in de_DE); empty when ICU has none.
QString datePattern(QStringView skeleton, const Locale& locale);

// The instant `text` names under the ICU `pattern` in `locale`, fields that
// the pattern lacks taken from 1 January 1970 in `zone`; nothing when the
// pattern does not read the whole text.
std::optional<QDateTime> parseDate(QStringView text, QStringView pattern, const Locale& locale,
                                   const QTimeZone& zone = QTimeZone::systemTimeZone());

// The locale's date styles, without a time.
enum class DateStyle { shortStyle, mediumStyle, longStyle };

// The same under one of the locale's date styles.
std::optional<QDateTime> parseDate(QStringView text, DateStyle style, const Locale& locale,
                                   const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace qb::foundation
