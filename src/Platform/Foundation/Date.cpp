/*
 * Converts Date to and from the system clock and QDateTime by way of Unix seconds, leaving the
 * reference-date shift to the header.
 */
#include "Date.h"

#include <chrono>
#include <cmath>

namespace qb::foundation {

Date Date::now()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return fromUnixSeconds(std::chrono::duration<double>(sinceEpoch).count());
}

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toDateTime() const
{
    // Rounds because a double may sit just under the intended millisecond.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(unixSeconds() * 1000.0)), Qt::UTC);
}

} // namespace qb::foundation
