#pragma once

// Instants written as they read on a clock, and the calendars the query tests
// count days in: Athens and New York keep daylight-saving time on different
// dates, and their New Years fall on different instants.

#include "QBCore/Queries/TokenDateRanges.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

// Before any use of a Qt value in an assertion, so that it prints as text.
#include "QtPrinting.h"

#include <optional>
#include <string>

namespace qb::testsupport {

// "2026-03-29T00:00:00+03:00" as an instant.
inline foundation::Date at(const char* isoWithOffset)
{
    const QDateTime parsed = QDateTime::fromString(QString::fromLatin1(isoWithOffset), Qt::ISODate);
    EXPECT_TRUE(parsed.isValid()) << isoWithOffset;
    return foundation::Date::fromDateTime(parsed);
}

inline const foundation::Calendar& athens()
{
    static const foundation::Calendar calendar(QTimeZone("Europe/Athens"));
    return calendar;
}

inline const foundation::Calendar& newYork()
{
    static const foundation::Calendar calendar(QTimeZone("America/New_York"));
    return calendar;
}

// "2026-03-29T00:00:00+02:00": an instant as it reads in the calendar's zone;
// the open ends by name.
inline std::string local(const foundation::Calendar& calendar, foundation::Date instant)
{
    if (instant == foundation::Date::distantPast())
        return "distantPast";
    if (instant == foundation::Date::distantFuture())
        return "distantFuture";
    return instant.toDateTime().toTimeZone(calendar.timeZone()).toString(Qt::ISODate).toStdString();
}

// "start / end", or "none".
inline std::string render(const foundation::Calendar& calendar,
                          const std::optional<core::DateInterval>& interval)
{
    if (!interval)
        return "none";
    return local(calendar, interval->start) + " / " + local(calendar, interval->end);
}

} // namespace qb::testsupport
