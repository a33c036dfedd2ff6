// The readers of one amount cell and one date cell, shared by the plan's
// guesses, row reading and the custom values of the apply step.

#include "CSVImportPlan.h"

#include "Platform/Foundation/Text.h"

namespace qb::exporting {

namespace {

QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.sliced(from, to - from);
}

bool isPassedOver(QChar c, QChar grouping)
{
    if (c == grouping || c == u'\'' || c == u'%')
        return true;
    if (foundation::text::isWhiteSpace(c.unicode()))
        return true;
    return c.isLetter() || c.category() == QChar::Symbol_Currency;
}

} // namespace

std::optional<foundation::Decimal> CSVImportPlan::parseAmount(QStringView text, QChar decimalSeparator)
{
    text = trimmedSpacesAndTabs(text);
    bool negative = false;
    if (text.size() >= 2 && text.front() == u'(' && text.back() == u')') {
        text = text.sliced(1, text.size() - 2);
        negative = true;
    }
    const QChar grouping = decimalSeparator == u',' ? u'.' : u',';
    QString number;
    number.reserve(text.size());
    int points = 0;
    // A sign may stand before the number or after it, not inside it: once a
    // sign follows a digit, another digit makes the text unreadable ("12-50"
    // is no amount, not -1250).
    bool signAfterNumber = false;
    // Grouping marks stand only in the whole part, between digits: one to
    // three before the first mark, exactly three after each. So a comma
    // with two digits after it ("-45,67") is no grouping, and a decimal
    // point with a comma after it ("-1.234,56") is no decimal point: such
    // a text is written in the other format and does not read as this
    // one, rather than reading as another number.
    qsizetype groupDigits = 0;
    qsizetype groupingMarks = 0;
    bool inDecimals = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() || c == decimalSeparator) {
            if (signAfterNumber)
                return std::nullopt;
            if (c == decimalSeparator) {
                if (groupingMarks > 0 && groupDigits != 3)
                    return std::nullopt;
                number.append(u'.');
                ++points;
                inDecimals = true;
            } else {
                number.append(QChar(u'0' + c.digitValue()));
                ++groupDigits;
            }
        } else if (c == grouping) {
            if (inDecimals || groupDigits < 1 || groupDigits > 3 || (groupingMarks > 0 && groupDigits != 3))
                return std::nullopt;
            ++groupingMarks;
            groupDigits = 0;
        } else if (c == u'-' || c == QChar(0x2212)) {
            negative = !negative;
            if (!number.isEmpty())
                signAfterNumber = true;
        } else if (c.isHighSurrogate() || c.isLowSurrogate()) {
            // Digits and letters beyond the first plane read as nothing a
            // spreadsheet writes; the text is not an amount.
            return std::nullopt;
        } else if (!isPassedOver(c, grouping)) {
            return std::nullopt;
        }
    }
    if (number.isEmpty() || points > 1 || number == u".")
        return std::nullopt;
    if (groupingMarks > 0 && !inDecimals && groupDigits != 3)
        return std::nullopt;
    std::optional<foundation::Decimal> amount = foundation::Decimal::fromString(QStringView(number));
    if (!amount || amount->isNaN())
        return std::nullopt;
    return negative ? -*amount : *amount;
}

std::optional<foundation::Date> CSVImportPlan::parseDate(QStringView text, DateOrder order,
                                                         const foundation::Calendar& calendar)
{
    text = trimmedSpacesAndTabs(text);
    // The first piece before a space or a "T"; a time after the date is
    // ignored so.
    qsizetype start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'T'))
        ++start;
    qsizetype end = start;
    while (end < text.size() && text[end] != u' ' && text[end] != u'T')
        ++end;
    const QStringView piece = text.sliced(start, end - start);

    QList<QStringView> groups;
    qsizetype from = -1;
    for (qsizetype i = 0; i <= piece.size(); ++i) {
        const bool number = i < piece.size() && foundation::text::isNumeric(piece[i].unicode());
        if (number && from < 0)
            from = i;
        if (!number && from >= 0) {
            groups.append(piece.sliced(from, i - from));
            from = -1;
        }
    }
    if (groups.size() != 3)
        return std::nullopt;
    int values[3] = {0, 0, 0};
    for (int g = 0; g < 3; ++g) {
        // Nine digits hold any year, month or day the checks below accept.
        if (groups[g].size() > 9)
            return std::nullopt;
        for (const QChar c : groups[g]) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            values[g] = values[g] * 10 + (c.unicode() - u'0');
        }
    }
    int year = 0;
    int month = 0;
    int day = 0;
    qsizetype yearLength = 0;
    switch (order) {
    case DateOrder::yearMonthDay:
        if (groups[0].size() != 4)
            return std::nullopt;
        year = values[0];
        month = values[1];
        day = values[2];
        break;
    case DateOrder::monthDayYear:
        month = values[0];
        day = values[1];
        year = values[2];
        yearLength = groups[2].size();
        break;
    case DateOrder::dayMonthYear:
        day = values[0];
        month = values[1];
        year = values[2];
        yearLength = groups[2].size();
        break;
    }
    if (order != DateOrder::yearMonthDay) {
        if (yearLength == 2)
            year += 2000;
        else if (yearLength != 4)
            return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1900 || year > 2200)
        return std::nullopt;
    const std::optional<foundation::Date> date = calendar.date(year, month, day);
    if (!date || calendar.components(*date).day != day)
        return std::nullopt;
    return date;
}

} // namespace qb::exporting
