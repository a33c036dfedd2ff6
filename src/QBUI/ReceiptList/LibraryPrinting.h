#pragma once

#include "ReportColumn.h"

#include "QBExport/Records/ExportReader.h"
#include "QBExport/Records/ExportSet.h"
#include "QBExport/Report/PDFReport.h"

#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptSort.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace qb::objectstore {
class ModelContext;
} // namespace qb::objectstore

namespace qb::ui {

class LibraryModel;
class PrintJob;

// Printing the receipts of a library window as a report: one selected
// receipt as a one-receipt report, several selected receipts as a report of
// exactly those, nothing selected as a report of what the list shows
// (receipts that need review only in Needs Review). The report has a title,
// a line saying what it covers, the receipts per currency with their sums,
// and the receipts as a table of the columns chosen for reports, with the
// sum of their totals when they share one currency.
class LibraryPrinting {
    Q_DECLARE_TR_FUNCTIONS(LibraryPrinting)

public:
    enum class ItemKind { book, category, tag, folder };

    // What a report says above its receipts, which columns it shows and
    // on which paper: the options of the export's PDF report.
    using Options = exporting::PDFReport::Options;

    // Which receipts a report reads: the ids in this order when given,
    // otherwise those the filter matches in the list's order.
    struct Request {
        QList<QUuid> ids;
        core::ReceiptFilter filter;
        bool includesNeedsReview = false;
        core::ReceiptSort sort = core::ReceiptSort::dateNewest;
        core::ReceiptThenBy thenBy = core::ReceiptThenBy::dateNewest;
        bool reversed = false;
    };

    // A report read from the library: the receipts in the list's order,
    // with their facts for the yearly blocks, ready to lay out.
    struct Report {
        exporting::ExportSet set;
        Options options;
    };

    // The name of the book, category, tag or folder; none when not found.
    static std::optional<QString> itemName(objectstore::ModelContext& context, const QUuid& id,
                                           ItemKind kind);
    // "Receipt Report"; unless `plain`, the trimmed search text, else the
    // name of the book, category, tag or folder shown.
    static QString reportTitle(LibraryModel& model, bool plain);
    // "Selected receipts (3)" when `selected`; else the scope's words, with
    // the search text and search filters noted.
    static QString scopeDescription(LibraryModel& model, bool selected);
    struct Columns {
        QList<ReportColumn> columns;
        QHash<QUuid, QString> customFieldNames;
    };
    // The columns of the setting "reportColumns" and the names of the
    // library's custom fields that are not archived.
    static Columns reportColumns(LibraryModel& model);

    // The paper a report of the model's library is laid out on: the print
    // settings' once the person confirmed a print dialog in this session;
    // until then the usual paper of the library's region (regionPaper).
    // Never reads the printer, which a print under way may be drawing on.
    static QSizeF reportPaper(LibraryModel& model);
    // The usual paper of a region, in points: US Letter in the United
    // States, A4 in Greece and Spain, and for any other region the paper of
    // `locale`'s country.
    static QSizeF regionPaper(core::RegionProfile region, const foundation::Locale& locale);
    // Remembers the paper the person chose in a print dialog; none forgets
    // it, and the region's paper applies again. GUI thread.
    static void paperChosen(std::optional<QSizeF> paper);
    static bool isPaperChosen();
    // Days as the model's list writes them: a report reads as the window.
    static std::function<QString(foundation::Date)> listDayText(LibraryModel& model,
                                                                const foundation::Locale& locale);

    // What printing the model's list or selection now would print.
    static Options options(LibraryModel& model);
    static Request request(LibraryModel& model);

    // Reads the receipts on a context of its own on `container`; any thread.
    static objectstore::StoreResult<Report> read(objectstore::ModelContainer& container,
                                                 const Request& request, const Options& options);
    // Lays the report out on the printer's pages and draws it, a
    // one-receipt report with the pictures read from `pictures`; any thread
    // (one at a time per printer). False when the printer could not be
    // drawn on.
    static bool paint(const Report& report, QPrinter& printer,
                      objectstore::ModelContainer* pictures = nullptr);

    // The PDF report of an export set: laid out with the pictures' proportions
    // from `reader` when `picturesNeeded` (none otherwise), then drawn with
    // their pictures from it; a picture the reader cannot give is left
    // out. Runs on the reader's thread. None when `progress` stopped it.
    static std::optional<QByteArray> reportPDF(const exporting::ExportSet& set,
                                               const exporting::PDFReport::Options& options,
                                               bool picturesNeeded, exporting::ExportReader& reader,
                                               const exporting::PDFReport::Progress& progress = {});

    // Prints: takes what the model shows now, then reads and lays the report
    // out off the GUI thread behind a progress sheet (window-modal on
    // `parent`) that can cancel it, asks for the printer with the print
    // dialog, and draws the pages off the GUI thread. Returns at once, with
    // the job (a child of `parent` that deletes itself when finished); none,
    // with a beep, while another print is under way. A failure is told in an
    // alert over `parent`.
    static PrintJob* print(LibraryModel& model, QWidget* parent);
    // Whether a print is under way: the shared printer is in use.
    static bool isPrinting();
    // The print settings every print starts from, kept for the session. Used
    // on the GUI thread, except by a print's worker while it draws the pages
    // (isPrinting() is true meanwhile).
    static QPrinter& sharedPrinter();
};

} // namespace qb::ui
