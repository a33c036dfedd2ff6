/*
 * Matches the list's header titles with kinds of columns and reads the dates typed into its cells.
 * forTitle compares a title with the translated built-in titles and the custom fields' names, and
 * answers with a definite kind only when the match is unambiguous. parseDate tries one date format
 * after another and passes what was parsed through dayOf, which settles the year and cuts the time
 * down to the start of the day.
 */
#include "ListColumn.h"

#include "QBCore/Model/CustomField.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateParsing.h"

#include <QCoreApplication>

#include <array>

namespace qb::ui {

using foundation::Calendar;
using foundation::Date;
using foundation::Locale;

namespace {

// The built-in kinds in the order their titles are compared.
constexpr std::array builtInKinds{
    ListColumn::Kind::merchant, ListColumn::Kind::category,     ListColumn::Kind::book,
    ListColumn::Kind::paidWith, ListColumn::Kind::tax,          ListColumn::Kind::notes,
    ListColumn::Kind::tags,     ListColumn::Kind::documentType, ListColumn::Kind::total,
    ListColumn::Kind::date,     ListColumn::Kind::payBy,        ListColumn::Kind::warrantyUntil,
    ListColumn::Kind::returnBy,
};

std::optional<Date> dayOf(const std::optional<QDateTime>& parsed, const Calendar& calendar,
                          std::optional<int> year)
{
    if (!parsed)
        return std::nullopt;
    const Calendar::Components parts = calendar.components(Date::fromDateTime(*parsed));
    // A year given by the caller is used as it is. Otherwise a year below 100 is moved into this
    // century: 26 becomes 2026 and 99 becomes 2099, while 1999 stays.
    qint64 dayYear = year.value_or(parts.year);
    if (!year && dayYear < 100)
        dayYear += 2000;
    const std::optional<Date> day = calendar.date(dayYear, parts.month, parts.day);
    if (!day)
        return std::nullopt;
    return calendar.startOfDay(*day);
}

} // namespace

ListColumn ListColumn::custom(const QUuid& fieldID)
{
    ListColumn column(Kind::custom);
    column.field_ = fieldID;
    return column;
}

// A kind with a title here must also be in builtInKinds, or forTitle cannot find it. Custom and
// other columns have no title of their own and give an empty string.
QString ListColumn::builtInTitle(Kind kind)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("ReceiptList", text); };
    switch (kind) {
    case Kind::merchant:
        return tr("Merchant");
    case Kind::category:
        return tr("Category");
    case Kind::book:
        return tr("Book");
    case Kind::paidWith:
        return tr("Paid With");
    case Kind::tax:
        return tr("Tax");
    case Kind::notes:
        return tr("Notes");
    case Kind::tags:
        return tr("Tags");
    case Kind::documentType:
        return tr("Type");
    case Kind::total:
        return tr("Total");
    case Kind::date:
        return tr("Date");
    case Kind::payBy:
        return tr("Pay By");
    case Kind::warrantyUntil:
        return tr("Warranty Until");
    case Kind::returnBy:
        return tr("Return By");
    case Kind::custom:
    case Kind::other:
        break;
    }
    return {};
}

ListColumn ListColumn::forTitle(const QString& title,
                                const QList<std::shared_ptr<core::CustomField>>& customFields)
{
    // All fields of that name are collected, not just the first, to notice a clash. A field called
    // "Tax" makes the title "Tax" ambiguous with the built-in column, and two fields called
    // "Project" clash with each other; both cases give Kind::other, so no edit lands in the wrong
    // place.
    QList<QUuid> named;
    for (const auto& field : customFields) {
        if (field->name() == title)
            named.append(field->id());
    }
    for (const Kind kind : builtInKinds) {
        if (builtInTitle(kind) == title)
            return named.isEmpty() ? ListColumn(kind) : ListColumn(Kind::other);
    }
    return named.size() == 1 ? custom(named.first()) : ListColumn(Kind::other);
}

std::optional<Date> ListColumn::parseDate(const QString& text, const Locale& locale, Date reference)
{
    using foundation::DateStyle;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Parsing and splitting into day, month and year share one time zone; with two, a midnight
    // could fall on the neighbouring day.
    const Calendar calendar = Calendar::current();
    const QTimeZone& zone = calendar.timeZone();
    const Locale posix(QStringLiteral("en_US_POSIX"));

    // The locale's own formats come first, so a text such as 3/4/2025 is read in the day and month
    // order the person uses.
    for (const QStringView skeleton : {u"yMd", u"yyMd", u"yMMMd", u"yMMMMd"}) {
        if (auto day =
                dayOf(foundation::parseDate(trimmed, foundation::datePattern(skeleton, locale), locale, zone),
                      calendar, std::nullopt))
            return day;
    }
    for (const DateStyle style : {DateStyle::shortStyle, DateStyle::mediumStyle, DateStyle::longStyle}) {
        if (auto day = dayOf(foundation::parseDate(trimmed, style, locale, zone), calendar, std::nullopt))
            return day;
    }
    // The fixed patterns are read in the POSIX locale, so they work the same whatever the person's
    // locale is.
    for (const QStringView pattern : {u"yyyy-MM-dd", u"yyyy/MM/dd"}) {
        if (auto day = dayOf(foundation::parseDate(trimmed, pattern, posix, zone), calendar, std::nullopt))
            return day;
    }
    // A month and day alone fall in the reference date's year.
    const int year = calendar.components(reference).year;
    for (const QStringView skeleton : {u"Md", u"MMMd"}) {
        const auto parsed =
            foundation::parseDate(trimmed, foundation::datePattern(skeleton, locale), locale, zone);
        // With a reference date in 2025, 14 March typed without a year becomes 14 March 2025.
        // Unlike the loops above, the first format that parses decides, even when dayOf finds no
        // such day in that year.
        if (parsed)
            return dayOf(parsed, calendar, year);
    }
    return std::nullopt;
}

} // namespace qb::ui
