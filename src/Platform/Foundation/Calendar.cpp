#include "Calendar.h"

#include <QDate>
#include <QHash>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace qb::foundation {

namespace {

// QDate holds years far beyond what dates are stored with; this keeps the
// arithmetic well inside its range.
constexpr qint64 kLargestYear = 1'000'000;

qint64 floorDivide(qint64 a, qint64 b)
{
    qint64 quotient = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --quotient;
    return quotient;
}

Date fromLocal(const QDateTime& dateTime)
{
    return Date::fromUnixSeconds(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace

Calendar::Calendar(QTimeZone zone)
    : Calendar(std::move(zone), WeekRule{})
{}

Calendar::Calendar(QTimeZone zone, WeekRule weeks)
    : zone_(std::move(zone))
    , weeks_(weeks)
{}

Calendar::WeekRule Calendar::weekRuleOf(const Locale& locale)
{
    // Asked of ICU once per locale: the person's calendar is made often.
    static std::mutex mutex;
    static QHash<QString, WeekRule> known; // guarded by mutex
    const std::lock_guard lock(mutex);
    if (const auto found = known.constFind(locale.identifier()); found != known.cend())
        return *found;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::Locale(locale.identifier().toUtf8().constData()), status));
    WeekRule rule;
    if (U_SUCCESS(status) && calendar) {
        const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
        const uint8_t minimum = calendar->getMinimalDaysInFirstWeek();
        if (U_SUCCESS(status) && first >= UCAL_SUNDAY && first <= UCAL_SATURDAY && minimum >= 1 &&
            minimum <= 7)
            rule = WeekRule{static_cast<int>(first), static_cast<int>(minimum)};
    }
    known.insert(locale.identifier(), rule);
    return rule;
}

Calendar Calendar::current()
{
    return Calendar(QTimeZone::systemTimeZone(), weekRuleOf(Locale::current()));
}

QDateTime Calendar::local(Date instant) const
{
    const double seconds = instant.clampedToDistantRange().unixSeconds();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(seconds * 1000.0)), zone_);
}

std::optional<Date> Calendar::date(qint64 year, qint64 month, qint64 day) const
{
    // Components far beyond the calendar's range are refused before any
    // arithmetic on them can overflow.
    if (year > kLargestYear || year < -kLargestYear || month > kLargestYear * 12 ||
        month < -kLargestYear * 12)
        return std::nullopt;
    // Months first (13 is January of the next year), then days from the
    // first of that month.
    const qint64 months = year * 12 + (month - 1);
    const qint64 normalizedYear = floorDivide(months, 12);
    const int normalizedMonth = static_cast<int>(months - normalizedYear * 12) + 1;
    if (normalizedYear > kLargestYear || normalizedYear < -kLargestYear)
        return std::nullopt;
    if (day > qint64(kLargestYear) * 366 || day < -qint64(kLargestYear) * 366)
        return std::nullopt;
    const QDate first(static_cast<int>(normalizedYear), normalizedMonth, 1);
    const QDate target = first.addDays(day - 1);
    if (!target.isValid())
        return std::nullopt;
    const QDateTime start = target.startOfDay(zone_);
    if (!start.isValid())
        return std::nullopt;
    return fromLocal(start);
}

Date Calendar::startOfDay(Date instant) const
{
    const QDateTime start = local(instant).date().startOfDay(zone_);
    return start.isValid() ? fromLocal(start) : instant;
}

std::optional<Date> Calendar::startOfDay(Date instant, qint64 daysLater) const
{
    if (daysLater > qint64(kLargestYear) * 366 || daysLater < -qint64(kLargestYear) * 366)
        return std::nullopt;
    const Components day = components(instant);
    return date(day.year, day.month, day.day + daysLater);
}

std::optional<Date> Calendar::addingDays(Date instant, qint64 days) const
{
    if (days > qint64(kLargestYear) * 366 || days < -qint64(kLargestYear) * 366)
        return std::nullopt;
    const QDateTime moved = local(instant).addDays(days);
    if (!moved.isValid())
        return std::nullopt;
    return fromLocal(moved);
}

std::optional<Date> Calendar::addingMonths(Date instant, qint64 months) const
{
    if (months > qint64(kLargestYear) * 12 || months < -qint64(kLargestYear) * 12)
        return std::nullopt;
    const QDateTime moved = local(instant).addMonths(static_cast<int>(months));
    if (!moved.isValid())
        return std::nullopt;
    return fromLocal(moved);
}

Calendar::Components Calendar::components(Date instant) const
{
    const QDate day = local(instant).date();
    return {day.year(), day.month(), day.day()};
}

Calendar::Week Calendar::week(Date instant) const
{
    const QDate day = local(instant).date();
    // The first day of week 1 of `year`: the start of the week that holds
    // 1 January, or of the next one when too few of its days are in the year.
    const auto firstWeekStart = [this](int year) {
        const QDate first(year, 1, 1);
        const int weekday = first.dayOfWeek() % 7 + 1; // 1 Sunday ... 7 Saturday
        const int before = (weekday - weeks_.firstWeekday + 7) % 7;
        const QDate start = first.addDays(-before);
        return 7 - before >= weeks_.minimumDaysInFirstWeek ? start : start.addDays(7);
    };
    // QDate has no year 0: 1 BCE is year -1.
    int year = day.year();
    QDate start = firstWeekStart(year);
    if (day < start) {
        year = year == 1 ? -1 : year - 1;
        start = firstWeekStart(year);
    } else if (const int following = year == -1 ? 1 : year + 1; day >= firstWeekStart(following)) {
        year = following;
        start = firstWeekStart(following);
    }
    return {year, static_cast<int>(start.daysTo(day) / 7) + 1};
}

} // namespace qb::foundation
