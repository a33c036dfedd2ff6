/*
 * Turns column choices into stored text and back, and gives each column its title, its cell text
 * and its share of a table's width. A single table of built-in columns drives the raw values, the
 * order and the widths, while titles and cell text come from switches over the kind. Custom
 * columns are not in that table: they carry a field id and are handled apart in each method. A
 * stored setting is read through list(), which falls back to the defaults, so its result is never
 * empty.
 */
#include "ReportColumn.h"

#include "PDFReport.h"

#include "QBExport/Records/ExportReceipt.h"

#include "Platform/Foundation/DateFormat.h"

#include <array>

namespace qb::exporting {

namespace {

using Kind = ReportColumn::Kind;

// The fixed facts of one built-in column. The weight is relative to the other chosen columns,
// while the minimum is in the same unit as the width given to shares().
struct BuiltIn {
    Kind kind;
    const char* raw;
    double weight;
    double minimum; // 0: none
};

// The order here is the order builtIn() returns. The raw names end up in saved settings, so
// changing one makes fromRawValue() reject text stored earlier. A new kind needs an entry here as
// well as cases in text() and title(), because rawValue() and shares() use the entry without a
// null check.
constexpr std::array<BuiltIn, 14> builtIns{{
    {Kind::date, "date", 1.0, 58},
    {Kind::merchant, "merchant", 1.9, 0},
    {Kind::category, "category", 1.4, 0},
    {Kind::book, "book", 1.3, 0},
    {Kind::paidWith, "paidWith", 1.2, 0},
    {Kind::total, "total", 1.1, 66},
    {Kind::tax, "tax", 0.9, 56},
    {Kind::tip, "tip", 0.9, 56},
    {Kind::notes, "notes", 2.8, 0},
    {Kind::tags, "tags", 1.3, 0},
    {Kind::number, "number", 1.1, 0},
    {Kind::type, "type", 1.1, 0},
    {Kind::folders, "folders", 1.3, 0},
    {Kind::business, "business", 0.8, 46},
}};

constexpr double customWeight = 1.3;
const QString customPrefix = QStringLiteral("custom:");

// Gives null for Kind::custom, which has no entry, so callers test for custom before they use the
// result.
const BuiltIn* entryOf(Kind kind)
{
    for (const BuiltIn& entry : builtIns) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

} // namespace

ReportColumn ReportColumn::custom(const QUuid& field)
{
    ReportColumn column(Kind::custom);
    column.field_ = field;
    return column;
}

// A custom column is written as the prefix and its id in upper case without braces. Neither form
// contains a comma, which lets storedText() join the values with commas and list() split them
// again.
QString ReportColumn::rawValue() const
{
    if (kind_ == Kind::custom)
        return customPrefix + field_.toString(QUuid::WithoutBraces).toUpper();
    return QString::fromLatin1(entryOf(kind_)->raw);
}

// Built-in names must match exactly, including case. After the custom prefix, an id that doesn't
// parse gives a null QUuid and the text is refused, so no column with a null field comes from a
// setting.
std::optional<ReportColumn> ReportColumn::fromRawValue(const QString& text)
{
    if (text.startsWith(customPrefix)) {
        const QUuid id = QUuid::fromString(QStringView(text).mid(customPrefix.size()));
        if (id.isNull())
            return std::nullopt;
        return custom(id);
    }
    for (const BuiltIn& entry : builtIns) {
        if (text == QLatin1String(entry.raw))
            return ReportColumn(entry.kind);
    }
    return std::nullopt;
}

QList<ReportColumn> ReportColumn::defaults()
{
    // Each kind turns into a column through the constructor, which is not explicit.
    return {Kind::date, Kind::merchant, Kind::category, Kind::paidWith, Kind::total};
}

QList<ReportColumn> ReportColumn::builtIn()
{
    QList<ReportColumn> columns;
    for (const BuiltIn& entry : builtIns)
        columns.append(ReportColumn(entry.kind));
    return columns;
}

QString ReportColumn::storedText(const QList<ReportColumn>& columns)
{
    QStringList raw;
    for (const ReportColumn& column : columns)
        raw.append(column.rawValue());
    return raw.join(u',');
}

// An empty result matters beyond the cell itself: listColumns() drops a column whose text is empty
// for every receipt, and detailLines() leaves the line out. A zero tax therefore counts as nothing
// to show, while a tip that is present is shown even at zero, and the total is always formatted.
QString ReportColumn::text(const ExportReceipt& receipt, const PDFReport::Options& options,
                           const MoneyFormat& money) const
{
    const QString& code = receipt.currencyCode;
    switch (kind_) {
    case Kind::custom:
        // A field without a value on this receipt gives an empty string, the default of value().
        return receipt.customValues.value(field_);
    case Kind::date:
        if (options.dayText)
            return options.dayText(receipt.effectiveDate());
        return foundation::formatDate(receipt.effectiveDate().toDateTime(), u"yMd", options.locale,
                                      options.calendar.timeZone());
    case Kind::merchant:
        return receipt.merchantName.value_or(QString());
    case Kind::category:
        return receipt.categoryName.value_or(QString());
    case Kind::book:
        return receipt.bookName.value_or(QString());
    case Kind::paidWith:
        return receipt.paymentMethod == core::PaymentMethod::unknown ? QString() : receipt.paidWith();
    case Kind::total:
        return money.text(receipt.total, code);
    case Kind::tax: {
        const foundation::Decimal tax = receipt.taxAmount();
        return tax.isZero() ? QString() : money.text(tax, code);
    }
    case Kind::tip:
        return receipt.tipAmount ? money.text(*receipt.tipAmount, code) : QString();
    case Kind::notes:
        return receipt.notes.value_or(QString());
    case Kind::tags:
        return receipt.tags.join(QStringLiteral(", "));
    case Kind::number:
        return receipt.documentNumber.value_or(QString());
    case Kind::type:
        return receipt.documentTypeName.value_or(QString());
    case Kind::folders:
        return receipt.folderNames.join(QStringLiteral(", "));
    case Kind::business:
        return receipt.isBusiness ? tr("Yes") : QString();
    }
    return {};
}

// Duplicates are kept. For example, "date,bogus,total" gives date and total, while "bogus" alone
// gives the defaults.
QList<ReportColumn> ReportColumn::list(const std::optional<QString>& stored)
{
    QList<ReportColumn> columns;
    if (stored) {
        for (const QString& piece : stored->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (auto column = fromRawValue(piece))
                columns.append(*column);
        }
    }
    return columns.isEmpty() ? defaults() : columns;
}

std::optional<QString> ReportColumn::title(const QHash<QUuid, QString>& customFieldNames) const
{
    switch (kind_) {
    case Kind::custom:
        if (auto name = customFieldNames.constFind(field_); name != customFieldNames.constEnd())
            return *name;
        return std::nullopt;
    case Kind::date:
        return tr("Date");
    case Kind::merchant:
        return tr("Merchant");
    case Kind::category:
        return tr("Category");
    case Kind::book:
        return tr("Book");
    case Kind::paidWith:
        return tr("Paid with");
    case Kind::total:
        return tr("Total");
    case Kind::tax:
        return tr("Tax");
    case Kind::tip:
        return tr("Tip");
    case Kind::notes:
        return tr("Notes");
    case Kind::tags:
        return tr("Tags");
    case Kind::number:
        return tr("Number");
    case Kind::type:
        return tr("Type");
    case Kind::folders:
        return tr("Folders");
    case Kind::business:
        return tr("Business");
    }
    return std::nullopt;
}

// Splits the width by weight first, then lifts columns below their minimum at the cost of the
// rest. With the default columns and a width of 330, the weights add up to 6.6, so date gets 50
// and total 55. They lack 8 and 11, a deficit of 19, and the other three hold a pool of 225.
// Merchant then shrinks from 95 to about 87, and the widths still add up to 330.
QList<double> ReportColumn::shares(const QList<ReportColumn>& columns, double width)
{
    if (columns.isEmpty() || width <= 0)
        return {};
    QList<double> weights;
    double sum = 0;
    for (const ReportColumn& column : columns) {
        const double weight = column.kind() == Kind::custom ? customWeight : entryOf(column.kind())->weight;
        weights.append(weight);
        sum += weight;
    }
    QList<double> widths;
    double deficit = 0;
    double pool = 0;
    QList<bool> isShort;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const double first = weights[i] / sum * width;
        const double minimum = columns[i].kind() == Kind::custom ? 0 : entryOf(columns[i].kind())->minimum;
        widths.append(first);
        isShort.append(first < minimum);
        if (first < minimum)
            deficit += minimum - first;
        else
            pool += first;
    }
    // The others give in proportion to their width, and only while that costs them less than 60%
    // of it. With a larger deficit the plain weighted widths stay, minimums or not. A custom
    // column has minimum 0 and is never short, so the entry looked up below exists.
    if (deficit > 0 && deficit < 0.6 * pool) {
        const QList<double> first = widths;
        for (qsizetype i = 0; i < columns.size(); ++i)
            widths[i] =
                isShort[i] ? entryOf(columns[i].kind())->minimum : first[i] - deficit * first[i] / pool;
    }
    QList<double> result;
    for (const double w : widths)
        result.append(w / width);
    return result;
}

} // namespace qb::exporting
