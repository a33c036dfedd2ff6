#pragma once

#include "QBUI/WindowModel/ExportKind.h"

#include "QBExport/Report/ReportColumn.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

namespace qb::ui {

// The choices of the export sheet as plain values and the rules over them,
// apart from any widget: which receipts a period narrows to, the words of
// the kinds and periods, the proposed file name and the report columns
// ticked. Pure functions; any thread.
class ExportChoices {
    Q_DECLARE_TR_FUNCTIONS(ExportChoices)

public:
    // A narrowing of the receipts shown to a calendar period; never stored.
    enum class Period { shown, thisMonth, lastMonth, thisYear, lastYear };
    static QList<Period> periods();
    static QString periodLabel(Period period);
    // The period's date token, in the Gregorian form of `calendar`; none for
    // all receipts shown.
    static std::optional<core::ReceiptFilter::Token> periodToken(Period period, foundation::Date now,
                                                                 const foundation::Calendar& calendar);
    // "2025" or "March 2025"; none for all receipts shown.
    static std::optional<QString> periodName(Period period, foundation::Date now,
                                             const foundation::Calendar& calendar,
                                             const foundation::Locale& locale);
    // The filter with its top-level date tokens (not those inside groups)
    // replaced by the period's.
    static core::ReceiptFilter narrowed(core::ReceiptFilter filter, Period period, foundation::Date now,
                                        const foundation::Calendar& calendar);

    // "Export to Excel", "Export to CSV", ...
    static QString heading(ExportKind kind);
    // The file's extension, and the filter of the save panel.
    static QString extension(ExportKind kind);
    static QString fileFilter(ExportKind kind);
    // "Receipts 2025-03-12".
    static QString defaultFileName(foundation::Date today, const foundation::Calendar& calendar);
    // How the original files will be named, as set in Settings > General.
    static QString namingNote(capture::AttachmentActions::FileNaming naming);
    // The base name of an original file under the naming setting.
    static QString originalName(capture::AttachmentActions::FileNaming naming,
                                const std::optional<QString>& original,
                                const std::optional<QString>& merchant, foundation::Date date,
                                const foundation::Decimal& total, const QString& currencyCode);

    // The columns a report offers: the built-in ones, then one per custom
    // field (id, name), in order.
    static QList<exporting::ReportColumn> columnChoices(const QList<std::pair<QUuid, QString>>& customFields);
    // Names by id; the first name stays when an id repeats.
    static QHash<QUuid, QString> fieldNames(const QList<std::pair<QUuid, QString>>& customFields);
    // The stored columns after ticking (`on`) or clearing `column`: the
    // offered columns that are chosen, in the order offered, then those
    // stored that are no longer offered, in their stored order.
    static QString toggled(const QString& stored, const exporting::ReportColumn& column, bool on,
                           const QList<exporting::ReportColumn>& choices);
};

} // namespace qb::ui
