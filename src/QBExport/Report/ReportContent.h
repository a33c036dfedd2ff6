#pragma once

#include "ReportLayout.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace qb::exporting::PDFReport {

// What the report says and where: the builders layoutPages() calls, open
// for tests. Each appends to the layout at its y and moves y on.
class Content {
    Q_DECLARE_TR_FUNCTIONS(PDFReport)

public:
    // Title, scope, date made, receipts per currency, a block per year with
    // its category table and tax summary, and the other-currencies note.
    static void addSummary(const ExportSet& set, const Options& options, const MoneyFormat& money,
                           Layout& layout);
    // The receipts in a table of the chosen columns on pages of their own
    // (sideways for more than seven columns), with their total when they
    // share one currency. False when `progress` stopped it.
    static bool addReceiptList(const QList<ExportReceipt>& receipts, const Options& options,
                               const MoneyFormat& money, Layout& layout, const Progress& progress = {});
    // The page of one receipt: its merchant, its values and notes.
    static void addReceiptPage(const ExportReceipt& receipt, const Options& options, const MoneyFormat& money,
                               Layout& layout);
    // The pictures of the receipts' attachments, four to a page or a page
    // each; false when `progress` stopped it.
    static bool addPictures(const QList<ExportReceipt>& receipts, const Options& options,
                            const MoneyFormat& money, Layout& layout, const AspectsProvider& aspects,
                            const Progress& progress = {});

    // The receipts of each currency, in their order; the codes in order of
    // first appearance.
    static QList<std::pair<QString, QList<const ExportReceipt*>>>
    receiptsByCurrency(const QList<ExportReceipt>& receipts);
    // The columns with a title that have something to show; the default
    // columns when none has.
    static QList<std::pair<ReportColumn, QString>> listColumns(const Options& options,
                                                               const QList<ExportReceipt>& receipts);
    // The (title, value) pairs beside a receipt's first picture.
    static QList<std::pair<QString, QString>> detailLines(const ExportReceipt& receipt,
                                                          const Options& options, const MoneyFormat& money);
    // "Tallyworth · A summary for your records, not tax advice" and
    // "Page 1 of 3" at the foot of each page.
    static void addFooters(QList<Page>& pages);
};

} // namespace qb::exporting::PDFReport
