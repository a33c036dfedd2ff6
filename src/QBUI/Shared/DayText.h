#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Locale.h"

#include <QString>
#include <QTimeZone>

#include <optional>

// The one way a receipt's day is written in a library window: in the list
// and the grid, in the list's cell editor, in the inspector's date fields
// and on printouts. It is the list date style in the person's locale:
// written ("Mar 5, 2025") or, when the person chose numeric dates, in digits
// ("03/05/2025"); the order and punctuation are the locale's. Days typed
// into the cells and date fields are read back in the ways the locale
// writes dates. Any thread.
namespace qb::ui::DayText {

// Whether the person chose numeric dates ("numericListDates").
bool numeric(const foundation::Defaults& defaults);

// `day` as the day it is in `zone`, in the style above.
QString text(const foundation::Date& day, bool numeric, const foundation::Locale& locale,
             const QTimeZone& zone);

// The same style as a display format of a date editor (QDateEdit), the
// year in full. Empty when the locale has no such pattern.
QString editFormat(bool numeric, const foundation::Locale& locale);

// `date` in the style above, as the person's settings choose it, in the
// person's time zone.
QString write(foundation::Date date, const foundation::Locale& locale);

// The start of the day `text` names: the locale's numeric date (a two-digit
// year in this century), its dates with the month's name, its short, medium
// and long styles, ISO "2026-03-14" and "2026/03/14", or a month and day
// alone in the year of `reference`. None for an empty or unreadable text.
std::optional<foundation::Date> read(const QString& text, const foundation::Locale& locale,
                                     foundation::Date reference);

} // namespace qb::ui::DayText
