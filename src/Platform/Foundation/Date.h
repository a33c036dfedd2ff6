#pragma once

#include <QDateTime>

#include <cmath>
#include <compare>

namespace qb::foundation {

// An instant, as seconds since 2001-01-01 00:00:00 UTC (the reference date
// of the store and of JSON). Kept as a double so stored values round-trip
// exactly; QDateTime, which has millisecond resolution, is for display and
// calendar arithmetic.
//
// A small value type, copyable on purpose.
class Date {
public:
    // Seconds from the Unix epoch to the reference date.
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate)
        : seconds_(secondsSinceReferenceDate)
    {}

    static Date now();
    // The earliest and latest instants the system works with: year 1 and
    // year 4001 (UTC), for intervals open at one end.
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }
    static Date fromUnixSeconds(double seconds) { return Date(seconds - referenceDateUnixSeconds); }
    static Date fromDateTime(const QDateTime& dateTime);

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double unixSeconds() const { return seconds_ + referenceDateUnixSeconds; }
    // In UTC, to the millisecond.
    QDateTime toDateTime() const;

    Date addingSeconds(double seconds) const { return Date(seconds_ + seconds); }
    // The nearest instant from the distant past to the distant future; not a
    // number reads as the distant past. Stored values may hold any number,
    // and calendar arithmetic beyond those ends would overflow.
    constexpr Date clampedToDistantRange() const
    {
        if (!(seconds_ >= distantPast().seconds_))
            return distantPast();
        if (seconds_ > distantFuture().seconds_)
            return distantFuture();
        return *this;
    }

    friend constexpr bool operator==(const Date&, const Date&) = default;
    friend constexpr auto operator<=>(const Date&, const Date&) = default;

private:
    double seconds_ = 0;
};

} // namespace qb::foundation
