#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qb::exporting {

struct ExportReceipt;
struct MoneyFormat;

namespace PDFReport {
struct Options;
} // namespace PDFReport

// A column of the receipt tables of the PDF and printed reports: a built-in
// receipt field, or one custom field. The person's choice is stored in the
// setting "reportColumns" as raw values joined with ",". A plain value; any
// thread.
class ReportColumn {
    Q_DECLARE_TR_FUNCTIONS(ReportColumn)

public:
    enum class Kind {
        custom,
        date,
        merchant,
        category,
        book,
        paidWith,
        total,
        tax,
        tip,
        notes,
        tags,
        number,
        type,
        folders,
        business
    };

    constexpr ReportColumn(Kind kind = Kind::date)
        : kind_(kind)
    {}
    static ReportColumn custom(const QUuid& field);

    Kind kind() const { return kind_; }
    // The custom field's id; null for built-in columns.
    const QUuid& field() const { return field_; }

    QString rawValue() const;
    static std::optional<ReportColumn> fromRawValue(const QString& text);
    // The stored text split at commas (empty pieces dropped, nothing
    // trimmed); unknown pieces are skipped; the default columns when nothing
    // is left.
    static QList<ReportColumn> list(const std::optional<QString>& stored);
    static QList<ReportColumn> defaults();
    // The fourteen built-in columns in their order.
    static QList<ReportColumn> builtIn();
    // The raw values joined with ",".
    static QString storedText(const QList<ReportColumn>& columns);

    // The column's title; for a custom column its name in `customFieldNames`,
    // none when the field is not there.
    std::optional<QString> title(const QHash<QUuid, QString>& customFieldNames) const;
    // The receipt's cell: its value in the report's locale and calendar,
    // empty when there is nothing to show.
    QString text(const ExportReceipt& receipt, const PDFReport::Options& options,
                 const MoneyFormat& money) const;
    bool alignsRight() const { return kind_ == Kind::total || kind_ == Kind::tax || kind_ == Kind::tip; }

    // Each column's fraction of `width`: weights, with minimum widths for the
    // narrow columns taken from the others while they can spare it.
    static QList<double> shares(const QList<ReportColumn>& columns, double width);

    friend bool operator==(const ReportColumn&, const ReportColumn&) = default;

private:
    Kind kind_;
    QUuid field_;
};

inline size_t qHash(const ReportColumn& column, size_t seed = 0)
{
    return column.kind() == ReportColumn::Kind::custom ? ::qHash(column.field(), seed ^ 14)
                                                       : ::qHash(int(column.kind()), seed);
}

} // namespace qb::exporting
