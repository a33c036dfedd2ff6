/*
 * Finds the purchase date in the text rows of a receipt and stores it as year-month-day text with
 * a confidence. Four readers, one for each written form of a date, turn a row into a reading or
 * nothing, and their candidates must pass one plausibility window around the reference date.
 * readDateField drives the search: labelled rows first, then the mail header's date, then the rows
 * with dates of other kinds cut away. The first accepted date wins, so the order of stages, rows
 * and forms decides the result, not a comparison of confidences.
 */
#include "ReceiptRules.h"

#include "KnownChains.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/RegularExpression.h"

#include <algorithm>
#include <array>

namespace qb::extraction::ReceiptRules {

namespace {

using foundation::RegularExpression;

// Phrases after which a row's date is the purchase date, in the order they
// are tried.
const QStringList& purchaseDateKeywords()
{
    // Built on the first call and kept; the phrases are folded like the rows they are searched in,
    // so that both sides are compared in the same form.
    static const QStringList keywords = [] {
        QStringList folded;
        for (const char16_t* keyword :
             {u"PLACED ON", u"ORDER PLACED", u"ORDER DATE", u"DATE ORDERED", u"PURCHASE DATE",
              u"DATE OF PURCHASE", u"PURCHASED ON", u"TRANSACTION DATE", u"SALE DATE", u"DATE OF SERVICE",
              u"SERVICE DATE", u"INVOICE DATE"})
            folded.append(FoldedText::fold(QStringView(keyword)));
        return folded;
    }();
    return keywords;
}

// Phrases that introduce a date other than the purchase: offers, returns,
// deliveries. A row is read only up to the first of them.
const QStringList& otherDatePhrases()
{
    static const QStringList phrases = [] {
        QStringList folded;
        for (const char16_t* phrase :
             {u"RESPOND BY", u"EXPIRES", u"EXPIRATION", u"EXP DATE", u"VALID THROUGH", u"VALID THRU",
              u"VALID UNTIL", u"GOOD THROUGH", u"RETURN BY", u"RETURNS BY", u"USE BY", u"REDEEM BY",
              u"OFFER ENDS", u"ENDS ON", u"BEST BEFORE", u"DUE BY", u"ARRIVES BY"})
            folded.append(FoldedText::fold(QStringView(phrase)));
        return folded;
    }();
    return phrases;
}

// Whether a date is one a receipt read at the reference date can carry: at
// most 15 years old, at most two days ahead, and a real calendar day.
class Plausibility {
public:
    explicit Plausibility(foundation::Date referenceDate)
        : calendar_(foundation::Calendar::current().gregorianEquivalent())
        , referenceYear_(calendar_.components(referenceDate).year)
        , latest_(referenceDate.addingSeconds(172800))
    {}

    bool accepts(int year, int month, int day) const
    {
        // A cheap bound before the calendar is asked. The year after the reference year has to
        // pass here because of the two days ahead: read on 31 December 2024, a date of 1 January
        // 2025 is still accepted, while later days of 2025 fail the last check.
        if (year < referenceYear_ - 15 || year > referenceYear_ + 1)
            return false;
        if (month < 1 || month > 12 || day < 1 || day > 31)
            return false;
        const auto date = calendar_.date(year, month, day);
        // 30 February builds 2 March: reading the day back tells.
        if (!date || calendar_.components(*date).day != day)
            return false;
        return *date <= latest_;
    }

private:
    // Must stay declared before referenceYear_, whose initialiser already uses it; members are
    // initialised in the order of declaration.
    foundation::Calendar calendar_;
    int referenceYear_;
    foundation::Date latest_;
};

// Only ASCII digits count as a number, as in the captured date parts.
std::optional<int> number(QStringView text)
{
    // Four digits are enough for a year and keep the value at 9999 or below, so the sum cannot
    // overflow.
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString dateText(int year, int month, int day)
{
    return QString::asprintf("%04d-%02d-%02d", year, month, day);
}

// Reads year-month-day. The order of the parts is fixed, so the region is not needed and the
// confidence is the highest of all forms.
std::optional<DateReading> isoDate(QStringView row, const Plausibility& plausibility)
{
    static const RegularExpression pattern(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto match = pattern.firstMatch(row);
    if (!match)
        return std::nullopt;
    const auto year = number(match->captured(row, 1));
    const auto month = number(match->captured(row, 2));
    const auto day = number(match->captured(row, 3));
    if (!year || !month || !day || !plausibility.accepts(*year, *month, *day))
        return std::nullopt;
    return DateReading{dateText(*year, *month, *day), 0.95, false};
}

// Reads dates such as 3/4/2024, whose day and month order depends on the region. Both orders are
// tested for plausibility, and the confidence falls when both hold. Only the first match in the
// row is looked at.
std::optional<DateReading> numericDate(QStringView row, core::RegionProfile region,
                                       const Plausibility& plausibility)
{
    // The guards at both ends keep the pattern from starting or stopping inside a longer run of
    // digits. For a four-digit year the two-digit alternative is tried first, fails at the
    // lookahead and gives way to the four-digit one.
    static const RegularExpression pattern(
        QStringLiteral("(?:^|\\D)(\\d{1,2})[\\/.\\-](\\d{1,2})[\\/.\\-](\\d{2}|\\d{4})(?!\\d)"));
    const auto match = pattern.firstMatch(row);
    if (!match)
        return std::nullopt;
    const auto a = number(match->captured(row, 1));
    const auto b = number(match->captured(row, 2));
    auto year = number(match->captured(row, 3));
    if (!a || !b || !year)
        return std::nullopt;
    // Two-digit years belong to this century: 24 becomes 2024, and 98 becomes 2098, which the
    // plausibility check then refuses.
    if (*year < 100)
        *year += 2000;

    // Every region but the United States reads day first, the generic one included. 3/4/2024 is
    // thus 4 March in the United States and 3 April elsewhere.
    const bool monthFirst = region == core::RegionProfile::unitedStates;
    const int month = monthFirst ? *a : *b;
    const int day = monthFirst ? *b : *a;
    const bool preferred = plausibility.accepts(*year, month, day);
    // The same numbers with day and month exchanged. The window can settle the order: read on 10
    // March 2024, 03/05/2024 can be 5 March but not 3 May, so just one of the two calls succeeds.
    const bool swapped = plausibility.accepts(*year, day, month);
    if (preferred) {
        if (swapped && *a != *b) {
            // Both orders make a date: the region decides, but only a known
            // region decides with some confidence.
            if (region == core::RegionProfile::generic)
                return DateReading{dateText(*year, month, day), 0.5, true};
            return DateReading{dateText(*year, month, day), 0.85, false};
        }
        return DateReading{dateText(*year, month, day), 0.9, false};
    }
    // Only the order unusual for the region makes a date, as with 25/12/2023 in the United States,
    // where 25 cannot be a month. It is not ambiguous, but scores a little below the expected
    // order.
    if (swapped)
        return DateReading{dateText(*year, day, month), 0.85, false};
    return std::nullopt;
}

// Reads "Sept. 5, 2024" and the like. The first three letters identify the month, so the pattern
// lets any further letters, a full stop and a comma pass.
std::optional<DateReading> monthFirstDate(QStringView row, const Plausibility& plausibility)
{
    static const RegularExpression pattern(QStringLiteral(
        "(?i)\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\\.? (\\d{1,2}),? (\\d{4})"));
    const auto match = pattern.firstMatch(row);
    if (!match)
        return std::nullopt;
    const auto month = monthNumber(match->captured(row, 1));
    const auto day = number(match->captured(row, 2));
    const auto year = number(match->captured(row, 3));
    if (!month || !day || !year || !plausibility.accepts(*year, *month, *day))
        return std::nullopt;
    return DateReading{dateText(*year, *month, *day), 0.9, false};
}

// Reads "5 March 2024" as well as "5 de marzo de 2024". The Spanish abbreviations listed are those
// that differ from the English ones; "mar", for example, serves both languages.
std::optional<DateReading> dayFirstDate(QStringView row, const Plausibility& plausibility)
{
    static const RegularExpression pattern(QStringLiteral(
        "(?i)(?:^|\\D)(\\d{1,2})\\.? (?:de )?(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec|ene|abr|"
        "ago|set|dic)[a-z\\u00E9]*\\.?,? (?:de )?(\\d{4})(?!\\d)"));
    const auto match = pattern.firstMatch(row);
    if (!match)
        return std::nullopt;
    const auto day = number(match->captured(row, 1));
    const auto month = monthNumber(match->captured(row, 2));
    const auto year = number(match->captured(row, 3));
    if (!month || !day || !year || !plausibility.accepts(*year, *month, *day))
        return std::nullopt;
    return DateReading{dateText(*year, *month, *day), 0.9, false};
}

// Tries the forms in a fixed order and returns the first accepted one. A form that matches but
// gives an implausible date does not end the search; the next form still gets the row.
std::optional<DateReading> rowDate(QStringView row, core::RegionProfile region,
                                   const Plausibility& plausibility)
{
    if (auto date = isoDate(row, plausibility))
        return date;
    if (auto date = numericDate(row, region, plausibility))
        return date;
    if (auto date = monthFirstDate(row, plausibility))
        return date;
    return dayFirstDate(row, plausibility);
}

// The rows the date is read from: a mail client's sent line at the top is
// no purchase date, nor is anything after an expiry or return phrase.
QStringList dateRows(const QStringList& rows)
{
    QStringList result;
    result.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& row = rows.at(i);
        if (i < 2 && isWeekdaySentLine(row)) {
            // An empty row matches none of the date patterns, so it stands in for the sent line
            // without shifting the rows below.
            result.append(QString());
            continue;
        }
        const FoldedText folded(row);
        // The phrases are not listed in row order, so the smallest start among all that occur is
        // kept. "03/05/2024 RETURN BY 04/04/2024" is reduced to its first date.
        qsizetype cut = row.size();
        for (const QString& phrase : otherDatePhrases()) {
            if (const auto range = folded.find(phrase))
                cut = std::min(cut, range->start);
        }
        result.append(row.left(cut));
    }
    return result;
}

} // namespace

// Compares the first three letters, lower-cased, so full names and abbreviations work alike:
// "Marzo" gives 3, "Sept" and "set" both give 9. Other text gives nothing.
std::optional<int> monthNumber(QStringView name)
{
    const QString key = name.left(3).toString().toLower();
    static const std::array<std::pair<const char16_t*, int>, 5> spanish{
        {{u"ene", 1}, {u"abr", 4}, {u"ago", 8}, {u"set", 9}, {u"dic", 12}}};
    for (const auto& [month, value] : spanish) {
        if (key == QStringView(month))
            return value;
    }
    static const std::array<const char16_t*, 12> english{u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                         u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    for (std::size_t i = 0; i < english.size(); ++i) {
        if (key == QStringView(english[i]))
            return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

// Recognises lines such as "Tuesday, March 5, 2024 at 10:15": a leading weekday, a four-digit
// number and a time after "at" are all required.
bool isWeekdaySentLine(QStringView line)
{
    static const RegularExpression pattern(
        QStringLiteral("(?i)^(monday|tuesday|wednesday|thursday|friday|saturday|sunday),? .*\\d{4},? at "
                       "\\d{1,2}[:.]\\d{2}"));
    return pattern.firstMatch(line).has_value();
}

std::optional<DateReading> readDate(const QStringList& rows, core::RegionProfile region,
                                    foundation::Date referenceDate)
{
    const Plausibility plausibility(referenceDate);
    for (const QString& row : rows) {
        if (auto date = rowDate(row, region, plausibility))
            return date;
    }
    return std::nullopt;
}

// Rows are the outer loop, so a label higher up wins over one that comes earlier in the keyword
// list. Text before the label is ignored, and a label without a date near it lets the search go
// on.
std::optional<DateReading> keywordDate(const QStringList& rows, core::RegionProfile region,
                                       foundation::Date referenceDate)
{
    const Plausibility plausibility(referenceDate);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& row = rows.at(i);
        const FoldedText folded(row);
        for (const QString& keyword : purchaseDateKeywords()) {
            const auto range = folded.find(keyword);
            if (!range)
                continue;
            auto date = rowDate(QStringView(row).mid(range->end), region, plausibility);
            // The date is often printed on the row below its label.
            if (!date && i + 1 < rows.size())
                date = rowDate(rows.at(i + 1), region, plausibility);
            if (date) {
                // The label vouches for the date, so the confidence is raised to at least 0.9; an
                // ISO date keeps its 0.95. The ambiguous flag is left alone, so a generic 3/4/2024
                // still gets its note in readDateField.
                date->confidence = std::max(date->confidence, 0.9);
                return date;
            }
        }
    }
    return std::nullopt;
}

// Leaves the field untouched when no stage finds a date. The mail header's date counts only when
// no labelled one exists.
void readDateField(core::ExtractedReceipt& result, const QStringList& rows, core::RegionProfile region,
                   foundation::Date referenceDate, const std::optional<EmailHeader>& header)
{
    auto date = keywordDate(rows, region, referenceDate);
    if (!date && header && header->dateText)
        date = readDate(QStringList{*header->dateText}, region, referenceDate);
    if (!date)
        date = readDate(dateRows(rows), region, referenceDate);
    if (!date)
        return;
    result.setValue(
        core::ExtractedReceipt::Value{date->text, date->confidence, core::ExtractedReceipt::Source::rules},
        core::ExtractedReceipt::Field::date);
    if (date->ambiguous)
        result.notes.append(QStringLiteral("date order ambiguous"));
}

} // namespace qb::extraction::ReceiptRules
