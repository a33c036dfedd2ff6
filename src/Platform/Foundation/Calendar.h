#pragma once

#include "Date.h"

#include <QTimeZone>

#include <optional>

namespace qb::foundation {

// The Gregorian calendar in one time zone: days, months, quarters and years
// as the person counts them, daylight-saving changes included. Arithmetic
// keeps the wall-clock time and never wraps (adding a month to a date in
// December moves into the next year; to 31 January gives the last day of
// February); a day whose midnight does not exist starts at its first
// instant. A value, copyable on purpose; any thread.
class Calendar {
public:
    explicit Calendar(QTimeZone zone);
    // The person's calendar: the system time zone.
    static Calendar current();

    const QTimeZone& timeZone() const { return zone_; }
    // This calendar is Gregorian already; kept so callers can say what they
    // mean.
    Calendar gregorianEquivalent() const { return *this; }

    // The first instant of the day (month, year) given by its components, the
    // month and day unchecked: month 13 is January of the next year, day 0
    // the last day of the month before. Nothing beyond the dates the calendar
    // can form.
    std::optional<Date> date(qint64 year, qint64 month = 1, qint64 day = 1) const;
    // The first instant of the day that holds `instant`.
    Date startOfDay(Date instant) const;
    // The first instant of the day `daysLater` days after the one that holds
    // `instant`. Counted on the date, not by adding 24-hour days, so a day
    // whose midnight is skipped does not shift the other days' starts.
    std::optional<Date> startOfDay(Date instant, qint64 daysLater) const;
    std::optional<Date> addingDays(Date instant, qint64 days) const;
    std::optional<Date> addingMonths(Date instant, qint64 months) const;

    struct Components {
        int year = 0;
        int month = 0; // 1 to 12
        int day = 0;   // 1 to 31
    };
    Components components(Date instant) const;

private:
    QDateTime local(Date instant) const;
    QTimeZone zone_;
};

} // namespace qb::foundation
