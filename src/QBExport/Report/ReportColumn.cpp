#include "ReportColumn.h"

#include <array>

namespace qb::ui {

namespace {

using Kind = ReportColumn::Kind;

struct BuiltIn {
    Kind kind;
    const char* raw;
    double weight;
    double minimum; // 0: none
};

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

const BuiltIn* builtIn(Kind kind)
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

QString ReportColumn::rawValue() const
{
    if (kind_ == Kind::custom)
        return customPrefix + field_.toString(QUuid::WithoutBraces).toUpper();
    return QString::fromLatin1(builtIn(kind_)->raw);
}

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
    return {Kind::date, Kind::merchant, Kind::category, Kind::paidWith, Kind::total};
}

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

QList<double> ReportColumn::shares(const QList<ReportColumn>& columns, double width)
{
    if (columns.isEmpty() || width <= 0)
        return {};
    QList<double> weights;
    double sum = 0;
    for (const ReportColumn& column : columns) {
        const double weight = column.kind() == Kind::custom ? customWeight : builtIn(column.kind())->weight;
        weights.append(weight);
        sum += weight;
    }
    QList<double> widths;
    double deficit = 0;
    double pool = 0;
    QList<bool> isShort;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const double first = weights[i] / sum * width;
        const double minimum = columns[i].kind() == Kind::custom ? 0 : builtIn(columns[i].kind())->minimum;
        widths.append(first);
        isShort.append(first < minimum);
        if (first < minimum)
            deficit += minimum - first;
        else
            pool += first;
    }
    if (deficit > 0 && deficit < 0.6 * pool) {
        const QList<double> first = widths;
        for (qsizetype i = 0; i < columns.size(); ++i)
            widths[i] =
                isShort[i] ? builtIn(columns[i].kind())->minimum : first[i] - deficit * first[i] / pool;
    }
    QList<double> result;
    for (const double w : widths)
        result.append(w / width);
    return result;
}

} // namespace qb::ui
