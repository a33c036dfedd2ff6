/*
 * Gathers what a printed receipt report needs and starts the print job. options() and request()
 * take the title, columns, paper, filter, sort and selection from the window model as values;
 * read() then works from those and the store container alone, without the model. Its report goes
 * to paint() for a printer, while reportPDF() lays out and renders an export set as PDF bytes. The
 * last confirmed paper and the printer are shared by the whole process, and print() allows one job
 * at a time.
 */
#include "LibraryPrinting.h"

#include "PrintJob.h"
#include "PrintedPages.h"

#include "QBUI/Shared/DayText.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QPageSize>
#include <QPrinter>

namespace qb::ui {

namespace {

using core::Receipt;
using Kind = core::ReceiptFilter::Scope::Kind;
using ColumnKind = ReportColumn::Kind;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;

// Looks the item up by id in the store. A failed fetch and an id that matches nothing both give
// nullopt, so callers need one fallback for the two.
template <typename Model>
std::optional<QString> nameOf(ModelContext& context, const QUuid& id)
{
    const auto found = context.fetch<Model>(FetchDescriptor::of<Model>(Model::idPredicate(id)));
    if (!found.ok() || found->isEmpty())
        return std::nullopt;
    return found->first()->name();
}

} // namespace

std::optional<QString> LibraryPrinting::itemName(ModelContext& context, const QUuid& id, ItemKind kind)
{
    switch (kind) {
    case ItemKind::book:
        return nameOf<core::Book>(context, id);
    case ItemKind::category:
        return nameOf<core::ReceiptCategory>(context, id);
    case ItemKind::tag:
        return nameOf<core::ReceiptTag>(context, id);
    case ItemKind::folder:
        return nameOf<core::Folder>(context, id);
    }
    return std::nullopt;
}

namespace {

// Maps the scopes that stand for one stored item. The others, such as Returns, give nullopt and
// have no name to look up.
std::optional<LibraryPrinting::ItemKind> itemKind(Kind kind)
{
    switch (kind) {
    case Kind::book:
        return LibraryPrinting::ItemKind::book;
    case Kind::category:
        return LibraryPrinting::ItemKind::category;
    case Kind::tag:
        return LibraryPrinting::ItemKind::tag;
    case Kind::folder:
        return LibraryPrinting::ItemKind::folder;
    default:
        return std::nullopt;
    }
}

} // namespace

// Takes the first that applies: the plain title when asked for, the trimmed search text, the name
// of the scope's item, the plain title again. A search for “milk” inside a folder is therefore
// titled “milk”.
QString LibraryPrinting::reportTitle(LibraryModel& model, bool plain)
{
    const QString base = tr("Receipt Report");
    if (plain)
        return base;
    const QString search = model.searchText().trimmed();
    if (!search.isEmpty())
        return search;
    const auto& scope = model.scope();
    if (const auto kind = itemKind(scope.kind())) {
        const std::optional<QString> name = itemName(model.mainContext(), scope.id(), *kind);
        if (name && !name->isEmpty())
            return *name;
    }
    return base;
}

// A selection is described by its size alone, without scope or search. Otherwise the parts are
// joined: a book named Home searched for milk with a token set reads “Book: Home, matching “milk”,
// with search filters”.
QString LibraryPrinting::scopeDescription(LibraryModel& model, bool selected)
{
    if (selected)
        return tr("Selected receipts (%1)").arg(model.selection().size());
    const auto& scope = model.scope();
    QString words;
    // An item whose name cannot be read gives empty words rather than a label with nothing after
    // it.
    const auto named = [&](const QString& pattern, ItemKind kind) {
        const std::optional<QString> name = itemName(model.mainContext(), scope.id(), kind);
        return name ? pattern.arg(*name) : QString();
    };
    switch (scope.kind()) {
    case Kind::book:
        words = named(tr("Book: %1"), ItemKind::book);
        break;
    case Kind::category:
        words = named(tr("Category: %1"), ItemKind::category);
        break;
    case Kind::tag:
        words = named(tr("Tag: %1"), ItemKind::tag);
        break;
    case Kind::folder:
        words = named(tr("Folder: %1"), ItemKind::folder);
        break;
    case Kind::all:
        words = tr("All receipts");
        break;
    case Kind::needsReview:
        words = tr("Needs Review");
        break;
    case Kind::notReimbursed:
        words = tr("To Be Reimbursed");
        break;
    case Kind::missingAttachment:
        words = tr("Missing Attachment");
        break;
    case Kind::warranties:
        words = tr("Warranties");
        break;
    case Kind::returns:
        words = tr("Returns");
        break;
    case Kind::recentlyDeleted:
        words = tr("Recently Deleted");
        break;
    case Kind::uncategorized:
        words = tr("Uncategorized");
        break;
    }
    if (!model.searchText().isEmpty())
        words += QStringLiteral(", ") + tr("matching “%1”").arg(model.searchText());
    if (!model.tokens().isEmpty())
        words += QStringLiteral(", ") + tr("with search filters");
    return words;
}

// If the custom fields cannot be fetched, the names stay empty and the columns are still returned,
// so the report goes ahead.
LibraryPrinting::Columns LibraryPrinting::reportColumns(LibraryModel& model)
{
    Columns result;
    if (auto fields = core::CustomFields::allFields(model.mainContext()); fields.ok()) {
        for (const auto& field : *fields) {
            if (!field->isArchived())
                result.customFieldNames.insert(field->id(), field->name());
        }
    }
    result.columns = ReportColumn::list(model.defaults().text(QStringLiteral("reportColumns")));
    return result;
}

namespace {

// The paper of the print dialog last confirmed: from then on the person's
// choice. GUI thread.
std::optional<QSizeF> chosenPaper;

QSizeF pointsOf(QPageSize::PageSizeId id)
{
    // Points are 1/72 inch: Letter is 612 by 792, A4 is 595 by 842.
    return QPageSize(id).size(QPageSize::Point);
}

// The library's region as stored; a library without its settings row yet
// is the default's, and reading it adds no row.
core::RegionProfile regionOf(ModelContext& context)
{
    FetchDescriptor oldest = FetchDescriptor::of<core::LibrarySettings>(
        std::nullopt, {objectstore::SortDescriptor{QStringLiteral("createdAt"), true}});
    // One row is enough; the limit keeps the fetch to the first by createdAt should there be
    // several.
    oldest.fetchLimit = 1;
    const auto rows = context.fetch<core::LibrarySettings>(oldest);
    // A failed read is treated like a missing row, so a paper size can still be worked out.
    if (!rows.ok() || rows->isEmpty())
        return core::LibrarySettings::make(core::RegionProfile::unitedStates)->region();
    return rows->constFirst()->region();
}

} // namespace

QSizeF LibraryPrinting::regionPaper(core::RegionProfile region, const foundation::Locale& locale)
{
    switch (region) {
    case core::RegionProfile::unitedStates:
        return pointsOf(QPageSize::Letter);
    case core::RegionProfile::greece:
    case core::RegionProfile::spain:
        return pointsOf(QPageSize::A4);
    // The generic region has no paper of its own and leaves the choice to the locale below.
    case core::RegionProfile::generic:
        break;
    }
    return pointsOf(locale.usesLetterPaper() ? QPageSize::Letter : QPageSize::A4);
}

QSizeF LibraryPrinting::reportPaper(LibraryModel& model)
{
    // The person's confirmed choice comes before region and locale, and saves reading the settings
    // row.
    if (chosenPaper)
        return *chosenPaper;
    return regionPaper(regionOf(model.mainContext()), foundation::Locale::current());
}

// Passing nullopt forgets the choice, after which reportPaper() goes by the region again.
void LibraryPrinting::paperChosen(std::optional<QSizeF> paper)
{
    chosenPaper = paper;
}

bool LibraryPrinting::isPaperChosen()
{
    return chosenPaper.has_value();
}

std::function<QString(foundation::Date)> LibraryPrinting::listDayText(LibraryModel& model,
                                                                      const foundation::Locale& locale)
{
    // The setting is read now and captured by value with the locale, so the returned function does
    // not need the model and keeps one date style for the whole report. The time zone is looked up
    // at each call.
    const bool numeric = DayText::numeric(model.defaults());
    return [numeric, locale](foundation::Date date) {
        return DayText::text(date, numeric, locale, foundation::Calendar::current().timeZone());
    };
}

// The number selected decides the shape of the report. None selected: titled and described by
// search and scope. One: titled “Receipt” with receiptOnly set, and still described by its scope.
// Two or more: the plain title and “Selected receipts (2)”.
LibraryPrinting::Options LibraryPrinting::options(LibraryModel& model)
{
    const qsizetype selected = model.selection().size();
    Options options;
    const Columns columns = reportColumns(model);
    options.columns = columns.columns;
    options.customFieldNames = columns.customFieldNames;
    options.title = selected == 1 ? tr("Receipt") : reportTitle(model, selected > 1);
    options.scope = scopeDescription(model, selected > 1);
    options.receiptOnly = selected == 1;
    options.images = exporting::PDFReport::Images::none;
    options.paperSize = reportPaper(model);
    // Uses the locale the new Options starts with, so a different locale must be set before this
    // line to reach the dates.
    options.dayText = listDayText(model, options.locale);
    return options;
}

// Copies the list's filter, sort and selection. With nothing selected ids stays empty, which
// read() takes to mean the whole filtered list.
LibraryPrinting::Request LibraryPrinting::request(LibraryModel& model)
{
    Request request;
    request.filter = model.resolvedFilter();
    request.includesNeedsReview = model.scope().kind() == Kind::needsReview;
    request.sort = model.sort();
    request.thenBy = model.thenBy();
    request.reversed = model.sortReversed();
    // The selection in list order; selected receipts not loaded follow.
    QSet<QUuid> rest = model.selection();
    // Taking each listed id out of the set leaves the selected receipts that are not loaded. With
    // A, B and C selected and rows B, X, A, the ids are B, A, C. The leftovers come in the set's
    // own order, which is not a defined one.
    for (const auto& row : model.rows()) {
        if (rest.remove(row->id()))
            request.ids.append(row->id());
    }
    request.ids.append(QList<QUuid>(rest.begin(), rest.end()));
    return request;
}

// Works out the order of the ids first, then reads the export records and sorts them to match,
// because the records need not arrive in list order. A failed receipt fetch or record read returns
// the store's error instead of a partial report.
objectstore::StoreResult<LibraryPrinting::Report>
LibraryPrinting::read(objectstore::ModelContainer& container, const Request& request, const Options& options)
{
    exporting::ExportReader reader(container);
    ModelContext& context = reader.context();
    // The receipts in the list's order: their ids first, then their records.
    QList<QUuid> order;
    if (!request.ids.isEmpty()) {
        order = request.ids;
    } else {
        FetchDescriptor everything = core::ReceiptPaging::fetchDescriptor(
            request.filter, request.sort, request.thenBy, request.reversed, 0, core::ReceiptPaging::pageSize);
        // The descriptor is built for one page of the list; without lifting the limit the report
        // would stop after the first page.
        everything.fetchLimit.reset();
        everything.fetchOffset = 0;
        auto fetched = context.fetch<Receipt>(everything);
        if (!fetched.ok())
            return fetched.error();
        QList<std::shared_ptr<Receipt>> receipts = *fetched;
        // When isPaged() denies the sort, the fetched order is not the list's, so the receipts are
        // ordered here in memory as the list's sort asks.
        if (!core::isPaged(request.sort, request.thenBy, request.reversed) &&
            request.sort != core::ReceiptSort::customField) {
            QHash<QString, QString> names;
            // Card names are an aid to the ordering: if the cards cannot be read, it goes on with
            // no names rather than failing the report.
            if (auto cards = core::PaymentCards::allCards(context); cards.ok())
                names = core::PaymentCards::namesByDigits(*cards);
            receipts = core::orderInMemory(receipts, names, request.thenBy, request.reversed, request.sort);
        }
        for (const auto& receipt : receipts) {
            // Receipts awaiting review are left out unless the scope is Needs Review; readFilter()
            // below gets the same flag so that ids and records agree.
            if (request.includesNeedsReview || receipt->reviewState() != core::ReviewState::needsReview)
                order.append(receipt->id());
        }
    }
    // A filter is read as a filter: a library's worth of ids would be more
    // than one statement may bind.
    auto read = request.ids.isEmpty() ? reader.readFilter(request.filter, request.includesNeedsReview)
                                      : reader.readIDs(QSet<QUuid>(order.begin(), order.end()));
    if (!read.ok())
        return read.error();
    Report report{std::move(*read), options};
    QHash<QUuid, qsizetype> position;
    for (qsizetype i = 0; i < order.size(); ++i)
        position.insert(order[i], i);
    // One past the last position, given to records whose id is not in the order: they go to the
    // end, and the stable sort keeps them as read. For order B, A and records A, C, B the
    // positions are 1, 2, 0, giving B, A, C.
    const qsizetype last = order.size();
    std::stable_sort(report.set.receipts.begin(), report.set.receipts.end(),
                     [&](const auto& a, const auto& b) {
                         return position.value(a.id, last) < position.value(b.id, last);
                     });
    return report;
}

// Runs in two passes: layout asks for picture proportions only, and rendering asks for the pixels
// at the size it needs. If layout gives no pages, nothing is rendered and the result is nullopt.
std::optional<QByteArray> LibraryPrinting::reportPDF(const exporting::ExportSet& set,
                                                     const exporting::PDFReport::Options& options,
                                                     bool picturesNeeded, exporting::ExportReader& reader,
                                                     const exporting::PDFReport::Progress& progress)
{
    using exporting::PictureInfo;
    const auto aspects =
        [&](const exporting::ExportReceipt::AttachmentInfo& attachment) -> std::optional<PictureInfo> {
        // Skips the store altogether when the report shows no pictures.
        if (!picturesNeeded)
            return std::nullopt;
        auto found = reader.pictureAspects(attachment.id);
        // A failed read and an attachment without proportions look the same to the layout: no
        // picture information.
        if (!found.ok() || !*found)
            return std::nullopt;
        return PictureInfo{**found};
    };
    const auto pictures = [&](const QUuid& attachment,
                              int pixels) -> std::optional<exporting::ReportPicture> {
        auto found = reader.reportPicture(attachment, pixels);
        return found.ok() ? *found : std::nullopt;
    };
    const std::optional<QList<exporting::PDFReport::Page>> pages =
        exporting::PDFReport::layoutPages(set, options, aspects, progress);
    if (!pages)
        return std::nullopt;
    return exporting::PDFReport::renderPDF(*pages, pictures, progress);
}

bool LibraryPrinting::paint(const Report& report, QPrinter& printer, objectstore::ModelContainer* pictures)
{
    // Laid out for the paper the printer is set to, which may differ from the paper size in the
    // report's options. Drawing is skipped when the layout fails.
    const std::optional<PrintedPages> pages =
        PrintedPages::layOut(report, PrintedPages::paperOf(printer), pictures);
    return pages && pages->draw(printer, pictures);
}

QPrinter& LibraryPrinting::sharedPrinter()
{
    // Made at the first call, since a QPrinter needs the application object to exist, and kept
    // until exit, so settings made for one job are still there for the next.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

// Returns null after a beep while another job runs, so callers must check the result before using
// it.
PrintJob* LibraryPrinting::print(LibraryModel& model, QWidget* parent)
{
    if (isPrinting()) {
        QApplication::beep();
        return nullptr;
    }
    return new PrintJob(model, parent);
}

bool LibraryPrinting::isPrinting()
{
    return PrintJob::isRunning();
}

} // namespace qb::ui
