/*
 * Turns receipts into rows of text cells and hands the finished table to CSVWriter for the bytes.
 * makeText puts the header first and then calls row for each receipt; row asks fieldText for the
 * fixed columns and fills the custom ones itself. header and row walk the same column list and
 * then the caller's customFields, and this shared order is all that ties a cell to its title.
 * Formula guarding happens here, cell by cell, before the table is handed over. No state is kept
 * between calls, and splitList takes no part in writing: it undoes joinList.
 */
#include "ReceiptCSV.h"

#include "CSVWriter.h"

#include "QBCore/Model/Money.h"

#include "Platform/Foundation/Text.h"

namespace qb::exporting::ReceiptCSV {

namespace {

using foundation::Decimal;
using foundation::rawValue;

// A missing value and an empty one both become an empty cell, so the file does not tell them
// apart.
QString text(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

QString day(const std::optional<foundation::Date>& date, const foundation::Calendar& calendar)
{
    return date ? dayString(*date, calendar) : QString();
}

// The sign is flipped, not forced to minus: with `negative` set, 12.5 goes out as -12.50 and a
// total of -5 as 5.00 in a currency of two digits. Zero is left alone so that no minus is put
// before it.
QString amount(const Decimal& value, const QString& currency, bool negative)
{
    const Decimal written = negative && !value.isZero() ? -value : value;
    return amountText(written, core::Money::fractionDigits(currency));
}

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("yes") : QStringLiteral("no");
}

// An optional minus, digits, and optionally a point and digits.
bool isPlainNumber(QStringView text)
{
    // The whole text must match, with ASCII digits only: "-12.50" passes, while "", "+5", ".5",
    // "12." and "1,000" do not. row leaves a passing value without a guard, so a negative number
    // stays a number; loosening this test would let other texts through unguarded.
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'-')
        ++i;
    // Moves `i` past a run of digits and tells whether there was at least one. It serves both the
    // whole part and the decimals, so neither may be empty.
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i > start;
    };
    if (!digits())
        return false;
    if (i == text.size())
        return true;
    if (text[i] != u'.')
        return false;
    ++i;
    return digits() && i == text.size();
}

QString customTitle(const QString& name)
{
    // fromRaw finds a column only when the name is one of the fixed titles. Without the suffix a
    // custom field could repeat a fixed title, and the header would hold it twice.
    return foundation::fromRaw<CSVColumn>(name) ? name + QStringLiteral(" (Custom)") : name;
}

} // namespace

// The parts are padded with zeros to 4, 2 and 2 digits: year 2024, month 3, day 7 gives
// "2024-03-07". The importer's year-month-day order accepts only a first group of four digits, so
// the year's width matters.
QString dayString(foundation::Date date, const foundation::Calendar& calendar)
{
    const foundation::Calendar::Components parts = calendar.components(date);
    return QStringLiteral("%1-%2-%3")
        .arg(parts.year, 4, 10, QLatin1Char('0'))
        .arg(parts.month, 2, 10, QLatin1Char('0'))
        .arg(parts.day, 2, 10, QLatin1Char('0'));
}

// Only pads, never rounds: in two digits 12 gives "12.00" and 12.345 stays "12.345". In a currency
// without decimals 12 stays "12", but 12.5 keeps its fraction and goes out as "12.5".
QString amountText(const Decimal& value, int fractionDigits)
{
    const QString plain = value.toString();
    const qsizetype point = plain.indexOf(u'.');
    const QString whole = point < 0 ? plain : plain.left(point);
    QString fraction = point < 0 ? QString() : plain.mid(point + 1);
    if (fractionDigits <= 0 && fraction.isEmpty())
        return whole;
    while (fraction.size() < fractionDigits)
        fraction.append(u'0');
    return whole + u'.' + fraction;
}

QString joinList(const QStringList& names)
{
    QStringList escaped;
    escaped.reserve(names.size());
    for (QString name : names) {
        // Backslashes are doubled before semicolons are escaped. The other way round, the
        // backslash just put before a ";" would be doubled too, and splitList would then split
        // inside the name. The name a;b\c becomes a\;b\\c.
        name.replace(u'\\', QStringLiteral("\\\\"));
        name.replace(u';', QStringLiteral("\\;"));
        escaped.append(name);
    }
    return escaped.join(QStringLiteral("; "));
}

QStringList splitList(const QString& text)
{
    QStringList names;
    QString current;
    // Closes the current name: trims it, keeps it if something is left, and clears the buffer for
    // the next one. Trimming sees the text after unescaping, so even an escaped space at either
    // edge is lost.
    const auto end = [&] {
        // Spaces of every kind and tabs, not line ends.
        qsizetype from = 0;
        qsizetype to = current.size();
        const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
        while (from < to && blank(current[from]))
            ++from;
        while (to > from && blank(current[to - 1]))
            --to;
        if (to > from)
            names.append(current.mid(from, to - from));
        current.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            // The character after a backslash is taken as it is, so an escaped ";" does not end
            // the name. A lone backslash at the very end of the text is dropped.
            if (i + 1 < text.size())
                current.append(text[++i]);
        } else if (c == u';') {
            end();
        } else {
            current.append(c);
        }
    }
    // The last name has no ";" after it, so it is closed here. For an empty text this adds nothing
    // and the list stays empty.
    end();
    return names;
}

QString fieldText(CSVColumn column, const ExportReceipt& r, const foundation::Calendar& calendar,
                  bool negativeAmounts)
{
    using CSVWriter::guardFormula;
    // The switch has no default, and a value outside the listed cases falls through to the empty
    // text at the end. Free texts go through guardFormula; dates, amounts, yes/no and raw enum
    // values are formed here and go out without it. Amounts must stay unguarded, since a negative
    // one starts with a minus.
    switch (column) {
    case CSVColumn::id:
        return r.id.toString(QUuid::WithoutBraces).toUpper();
    case CSVColumn::date:
        return day(r.purchaseDate, calendar);
    case CSVColumn::merchant:
        return guardFormula(text(r.merchantName));
    case CSVColumn::merchantTaxID:
        return guardFormula(text(r.merchantTaxID));
    case CSVColumn::documentNumber:
        return guardFormula(text(r.documentNumber));
    case CSVColumn::category:
        return guardFormula(text(r.categoryName));
    case CSVColumn::book:
        return guardFormula(text(r.bookName));
    case CSVColumn::total:
        return amount(r.total, r.currencyCode, negativeAmounts);
    case CSVColumn::currency:
        return guardFormula(r.currencyCode);
    case CSVColumn::taxRate:
        // The rate is a plain decimal, neither padded to the currency's digits nor negated with
        // the amounts.
        return r.taxRate ? r.taxRate->toString() : QString();
    case CSVColumn::taxAmount:
        return r.taxAmountEntered ? amount(*r.taxAmountEntered, r.currencyCode, negativeAmounts) : QString();
    case CSVColumn::tip:
        return r.tipAmount ? amount(*r.tipAmount, r.currencyCode, negativeAmounts) : QString();
    case CSVColumn::paymentMethod:
        return rawValue(r.paymentMethod);
    case CSVColumn::cardLastFour:
        return guardFormula(text(r.cardLastFour));
    case CSVColumn::business:
        return yesNo(r.isBusiness);
    case CSVColumn::reimbursement:
        return rawValue(r.reimbursement);
    case CSVColumn::reimbursedOn:
        return day(r.reimbursedAt, calendar);
    case CSVColumn::warrantyUntil:
        return day(r.warrantyUntil, calendar);
    case CSVColumn::reference:
        return guardFormula(text(r.externalReference));
    case CSVColumn::tags:
        return guardFormula(joinList(r.tags));
    case CSVColumn::notes:
        return guardFormula(text(r.notes));
    case CSVColumn::needsReview:
        return yesNo(r.needsReview);
    case CSVColumn::addedOn:
        return dayString(r.createdAt, calendar);
    case CSVColumn::billPeriod:
        // Guarded too: it is a text a person or an import may have written.
        return guardFormula(text(r.billPeriod));
    case CSVColumn::card:
        return guardFormula(text(r.cardName));
    case CSVColumn::returnState:
        // A receipt with no return gets an empty cell, not the raw name of the `none` state.
        return r.returnState == core::ReturnState::none ? QString() : rawValue(r.returnState);
    case CSVColumn::returnBy:
        return day(r.returnBy, calendar);
    case CSVColumn::returnedOn:
        return day(r.returnedAt, calendar);
    case CSVColumn::refundedOn:
        return day(r.refundedAt, calendar);
    case CSVColumn::documentType:
        return guardFormula(text(r.documentTypeName));
    case CSVColumn::folders:
        return guardFormula(joinList(r.folderNames));
    case CSVColumn::payBy:
        return day(r.payBy, calendar);
    case CSVColumn::paidOn:
        return day(r.paidAt, calendar);
    }
    return {};
}

QStringList header(const QList<ExportField>& customFields)
{
    QStringList titles;
    for (const CSVColumn column : foundation::allCases<CSVColumn>())
        titles.append(rawValue(column));
    for (const ExportField& field : customFields)
        titles.append(CSVWriter::guardFormula(customTitle(field.name)));
    return titles;
}

QStringList row(const ExportReceipt& receipt, const QList<ExportField>& customFields,
                const foundation::Calendar& calendar, bool negativeAmounts)
{
    QStringList cells;
    cells.reserve(33 + customFields.size());
    for (const CSVColumn column : foundation::allCases<CSVColumn>())
        cells.append(fieldText(column, receipt, calendar, negativeAmounts));
    for (const ExportField& field : customFields) {
        // A receipt without a value for this field gives an empty text, and the cell is still
        // appended. Skipping it would move the later custom values under the wrong titles.
        const QString value = receipt.customValues.value(field.id);
        cells.append(isPlainNumber(value) ? value : CSVWriter::guardFormula(value));
    }
    return cells;
}

QByteArray makeText(const QList<ExportReceipt>& receipts, const QList<ExportField>& customFields,
                    const foundation::Calendar& calendar, bool negativeAmounts)
{
    QList<QStringList> rows;
    rows.reserve(receipts.size() + 1);
    rows.append(header(customFields));
    for (const ExportReceipt& receipt : receipts)
        rows.append(row(receipt, customFields, calendar, negativeAmounts));
    return CSVWriter::data(rows, u',');
}

} // namespace qb::exporting::ReceiptCSV
