#include "DayText.h"

#include "QBCore/Settings/AppSettings.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/DateParsing.h"

#include <algorithm>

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

bool numeric(const foundation::Defaults& defaults)
{
    return core::AppSettings::flag(core::AppSettings::numericListDatesKey, defaults);
}

QString text(const foundation::Date& day, bool numeric, const foundation::Locale& locale,
             const QTimeZone& zone)
{
    return foundation::formatDate(day.toDateTime(), core::listDateStyle(numeric).skeleton, locale, zone);
}

QString editFormat(bool numeric, const foundation::Locale& locale)
{
    // ICU's pattern letters turned into Qt's: the list style holds only the
    // year, the month and the day; a field Qt's editor lacks is left out.
    const QString pattern = foundation::datePattern(core::listDateStyle(numeric).skeleton, locale);
    QString format;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar letter = pattern.at(i);
        if (letter == u'\'') {
            // Quoted text, or '' for a quote, is written alike in both.
            qsizetype end = i + 1;
            while (end < pattern.size() && pattern.at(end) != u'\'')
                ++end;
            format += pattern.mid(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run) == letter)
            ++run;
        if (letter == u'y')
            format += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        else if (letter == u'M' || letter == u'L')
            format += QString(std::min<qsizetype>(run, 4), u'M');
        else if (letter == u'd')
            format += QString(std::min<qsizetype>(run, 2), u'd');
        else if (!letter.isLetter())
            format += QString(run, letter);
        i += run;
    }
    return format;
}

QString write(Date date, const Locale& locale)
{
    return text(date, numeric(foundation::Defaults::standard()), locale, Calendar::current().timeZone());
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
