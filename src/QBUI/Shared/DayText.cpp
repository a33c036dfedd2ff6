#include "DayText.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/DateParsing.h"

namespace qb::ui::DayText {

using foundation::Calendar;
using foundation::Date;
using foundation::Locale;

namespace {

std::optional<Date> dayOf(const std::optional<QDateTime>& parsed, const Calendar& calendar,
                          std::optional<int> year)
{
    if (!parsed)
        return std::nullopt;
    const Calendar::Components parts = calendar.components(Date::fromDateTime(*parsed));
    qint64 dayYear = year.value_or(parts.year);
    if (!year && dayYear < 100)
        dayYear += 2000;
    const std::optional<Date> day = calendar.date(dayYear, parts.month, parts.day);
    if (!day)
        return std::nullopt;
    return calendar.startOfDay(*day);
}

// The numeric pattern that also reads a day or month typed with one digit
// ("4/3/2026" under "dd/MM/y"): strict reading wants as many digits as the
// pattern has letters, and one letter reads one or two. Quoted literals
// stay as they are.
QString withShortNumbers(const QString& pattern)
{
    QString loose;
    bool quoted = false;
    for (qsizetype at = 0; at < pattern.size(); ++at) {
        const QChar letter = pattern[at];
        qsizetype run = 1;
        while (at + run < pattern.size() && pattern[at + run] == letter)
            ++run;
        // Two quotes in a row are a quote sign, not the start or end of a literal.
        if (letter == u'\'' && run % 2 == 1)
            quoted = !quoted;
        const bool numeric = !quoted && (letter == u'd' || letter == u'M') && run == 2;
        loose += QString(numeric ? 1 : run, letter);
        at += run - 1;
    }
    return loose;
}

} // namespace

QString write(Date date, const Locale& locale)
{
    return foundation::formatDate(date.toDateTime(), u"yMd", locale, Calendar::current().timeZone());
}

std::optional<Date> read(const QString& text, const Locale& locale, Date reference)
{
    using foundation::DateStyle;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const Calendar calendar = Calendar::current();
    const QTimeZone& zone = calendar.timeZone();
    const Locale posix(QStringLiteral("en_US_POSIX"));

    for (const QStringView skeleton : {u"yMd", u"yyMd", u"yMMMd", u"yMMMMd"}) {
        const QString pattern = foundation::datePattern(skeleton, locale);
        for (const QString& each : {pattern, withShortNumbers(pattern)}) {
            if (auto day = dayOf(foundation::parseDate(trimmed, each, locale, zone), calendar, std::nullopt))
                return day;
        }
    }
    for (const DateStyle style : {DateStyle::shortStyle, DateStyle::mediumStyle, DateStyle::longStyle}) {
        if (auto day = dayOf(foundation::parseDate(trimmed, style, locale, zone), calendar, std::nullopt))
            return day;
    }
    for (const QStringView pattern : {u"yyyy-MM-dd", u"yyyy/MM/dd"}) {
        if (auto day = dayOf(foundation::parseDate(trimmed, pattern, posix, zone), calendar, std::nullopt))
            return day;
    }
    // A month and day alone fall in the reference date's year.
    const int year = calendar.components(reference).year;
    for (const QStringView skeleton : {u"Md", u"MMMd"}) {
        const auto parsed =
            foundation::parseDate(trimmed, foundation::datePattern(skeleton, locale), locale, zone);
        if (parsed)
            return dayOf(parsed, calendar, year);
    }
    return std::nullopt;
}

} // namespace qb::ui::DayText
