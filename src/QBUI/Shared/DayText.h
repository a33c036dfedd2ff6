#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"

#include <QString>

#include <optional>

namespace qb::ui {

// Days as people type them into the list's cells and the date fields: one
// way of writing a day per locale, and reading back the ways the locale
// writes dates. Days are those of the person's calendar and time zone.
// Pure functions; any thread.
namespace DayText {

// The locale's numeric date with the full year ("3/14/2026" in en_US,
// "14/03/2026" in en_GB, "14.3.2026" in de_DE).
QString write(foundation::Date date, const foundation::Locale& locale);

// The start of the day `text` names: the locale's numeric date (a two-digit
// year in this century), its dates with the month's name, its short, medium
// and long styles, ISO "2026-03-14" and "2026/03/14", or a month and day
// alone in the year of `reference`. None for an empty or unreadable text.
std::optional<foundation::Date> read(const QString& text, const foundation::Locale& locale,
                                     foundation::Date reference);

} // namespace DayText

} // namespace qb::ui
