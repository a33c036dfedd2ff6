#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/Foundation/Locale.h"

#include <QString>
#include <QTimeZone>

// The one way a receipt's day is written in a library window: in the list
// and the grid, in the list's cell editor, in the inspector's date fields
// and on printouts. It is the list date style in the person's locale:
// written ("Mar 5, 2025") or, when the person chose numeric dates, in digits
// ("03/05/2025"); the order and punctuation are the locale's. Any thread.
namespace qb::ui::DayText {

// Whether the person chose numeric dates ("numericListDates").
bool numeric(const foundation::Defaults& defaults);

// `day` as the day it is in `zone`, in the style above.
QString text(const foundation::Date& day, bool numeric, const foundation::Locale& locale,
             const QTimeZone& zone);

// The same style as a display format of a date editor (QDateEdit), the
// year in full. Empty when the locale has no such pattern.
QString editFormat(bool numeric, const foundation::Locale& locale);

} // namespace qb::ui::DayText
