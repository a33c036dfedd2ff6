#include "LibraryPrinting.h"

#include "PrintJob.h"
#include "PrintedPages.h"

#include "QBUI/Shared/DayText.h"
#include "QBUI/Shared/StateTitles.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QApplication>
#include <QPrinter>

namespace qb::ui {

namespace {

using core::Receipt;
using Kind = core::ReceiptFilter::Scope::Kind;
using ColumnKind = ReportColumn::Kind;
using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;

template <typename Model>
std::optional<QString> nameOf(ModelContext& context, const QUuid& id)
{
    const auto found = context.fetch<Model>(FetchDescriptor::of<Model>(Model::idPredicate(id)));
    if (!found.ok() || found->isEmpty())
        return std::nullopt;
    return found->first()->name();
}

QString amountText(const foundation::Decimal& amount, const QString& currency,
                   const foundation::Locale& locale)
{
    return core::MoneyInput::format(amount, currency, locale);
}

// A day as the list shows it.
QString dateText(const foundation::Date& date, const LibraryPrinting::Options& options)
{
    return DayText::text(date, options.numericDates, options.locale,
                         foundation::Calendar::current().timeZone());
}

QString customText(const core::CustomField& field, const Receipt& receipt,
                   const LibraryPrinting::Options& options)
{
    const foundation::Locale& locale = options.locale;
    const auto value = core::CustomFields::valueOf(field, receipt);
    if (!value)
        return {};
    switch (field.kind()) {
    case core::CustomFieldKind::text:
    case core::CustomFieldKind::choice:
        return value->text().value_or(QString());
    case core::CustomFieldKind::number:
        return value->number() ? value->number()->toString() : QString();
    case core::CustomFieldKind::money:
        return value->number() ? amountText(*value->number(),
                                            value->currencyCode().value_or(receipt.currencyCode()), locale)
                               : QString();
    case core::CustomFieldKind::date:
        return value->date() ? dateText(*value->date(), options) : QString();
    case core::CustomFieldKind::checkbox:
        return value->flag().value_or(false) ? LibraryPrinting::tr("Yes") : QString();
    }
    return {};
}

QString joinedNames(const auto& objects)
{
    QStringList names;
    for (const auto& object : objects)
        names.append(object->name());
    return names.join(QStringLiteral(", "));
}

QString paidWithText(const Receipt& receipt)
{
    if (receipt.paymentMethod() == core::PaymentMethod::unknown)
        return {};
    QString text = StateTitles::paymentMethod(receipt.paymentMethod());
    if (receipt.paymentMethod() == core::PaymentMethod::card && receipt.cardLastFour() &&
        !receipt.cardLastFour()->isEmpty())
        text += QStringLiteral(" ") + *receipt.cardLastFour();
    return text;
}

// A receipt's cell of a column, as the list writes its values.
QString cellText(const ReportColumn& column, const Receipt& receipt, const LibraryPrinting::Options& options,
                 const QHash<QUuid, std::shared_ptr<core::CustomField>>& fields)
{
    const foundation::Locale& locale = options.locale;
    switch (column.kind()) {
    case ColumnKind::custom:
        if (const auto field = fields.value(column.field()))
            return customText(*field, receipt, options);
        return {};
    case ColumnKind::date:
        return dateText(receipt.effectiveDate(), options);
    case ColumnKind::merchant:
        return receipt.merchantName().value_or(QString());
    case ColumnKind::category:
        return receipt.category() ? receipt.category()->name() : QString();
    case ColumnKind::book:
        return receipt.book() ? receipt.book()->name() : QString();
    case ColumnKind::paidWith:
        return paidWithText(receipt);
    case ColumnKind::total:
        return amountText(receipt.total(), receipt.currencyCode(), locale);
    case ColumnKind::tax: {
        const foundation::Decimal tax = receipt.taxAmount();
        return tax == foundation::Decimal(0) ? QString() : amountText(tax, receipt.currencyCode(), locale);
    }
    case ColumnKind::tip:
        return receipt.tipAmount() ? amountText(*receipt.tipAmount(), receipt.currencyCode(), locale)
                                   : QString();
    case ColumnKind::notes:
        return receipt.notes().value_or(QString());
    case ColumnKind::tags:
        return joinedNames(receipt.tags());
    case ColumnKind::number:
        return receipt.documentNumber().value_or(QString());
    case ColumnKind::type:
        return receipt.documentType() ? receipt.documentType()->name() : QString();
    case ColumnKind::folders:
        return joinedNames(receipt.folders());
    case ColumnKind::business:
        return receipt.isBusiness() ? LibraryPrinting::tr("Yes") : QString();
    }
    return {};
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

QString LibraryPrinting::scopeDescription(LibraryModel& model, bool selected)
{
    if (selected)
        return tr("Selected receipts (%1)").arg(model.selection().size());
    const auto& scope = model.scope();
    QString words;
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
    options.numericDates = DayText::numeric(model.defaults());
    return options;
}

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
    for (const auto& row : model.rows()) {
        if (rest.remove(row->id()))
            request.ids.append(row->id());
    }
    request.ids.append(QList<QUuid>(rest.begin(), rest.end()));
    return request;
}

objectstore::StoreResult<LibraryPrinting::Report>
LibraryPrinting::read(objectstore::ModelContainer& container, const Request& request, const Options& options)
{
    ModelContext context(container);
    QList<std::shared_ptr<Receipt>> receipts;
    if (!request.ids.isEmpty()) {
        auto fetched = context.fetch<Receipt>(FetchDescriptor::of<Receipt>(Expression::listContains(
            Expression::list(request.ids), Expression::root().member(QStringLiteral("id")))));
        if (!fetched.ok())
            return fetched.error();
        QHash<QUuid, std::shared_ptr<Receipt>> byID;
        for (const auto& receipt : *fetched)
            byID.insert(receipt->id(), receipt);
        for (const QUuid& id : request.ids) {
            if (const auto receipt = byID.value(id))
                receipts.append(receipt);
        }
    } else {
        FetchDescriptor everything = core::ReceiptPaging::fetchDescriptor(
            request.filter, request.sort, request.thenBy, request.reversed, 0, core::ReceiptPaging::pageSize);
        everything.fetchLimit.reset();
        everything.fetchOffset = 0;
        auto fetched = context.fetch<Receipt>(everything);
        if (!fetched.ok())
            return fetched.error();
        receipts = *fetched;
        if (!core::isPaged(request.sort, request.thenBy, request.reversed) &&
            request.sort != core::ReceiptSort::customField) {
            QHash<QString, QString> names;
            if (auto cards = core::PaymentCards::allCards(context); cards.ok())
                names = core::PaymentCards::namesByDigits(*cards);
            receipts = core::orderInMemory(receipts, names, request.thenBy, request.reversed, request.sort);
        }
        if (!request.includesNeedsReview)
            receipts.removeIf(
                [](const auto& receipt) { return receipt->reviewState() == core::ReviewState::needsReview; });
    }

    QHash<QUuid, std::shared_ptr<core::CustomField>> fields;
    if (auto all = core::CustomFields::allFields(context); all.ok()) {
        for (const auto& field : *all)
            fields.insert(field->id(), field);
    }
    const foundation::Locale& locale = options.locale;
    Report report;
    report.options = options;

    if (options.receiptOnly) {
        if (receipts.isEmpty()) {
            report.receiptHeading = options.title;
            return report;
        }
        const Receipt& receipt = *receipts.first();
        const QString merchant = receipt.merchantName().value_or(QString());
        report.receiptHeading = merchant.isEmpty() ? options.title : merchant;
        for (const ReportColumn& column : options.columns) {
            const std::optional<QString> title = column.title(options.customFieldNames);
            const QString text = cellText(column, receipt, options, fields);
            if (title && !text.isEmpty())
                report.receiptDetails.append({*title, text});
        }
        return report;
    }

    // Columns with a title and something to show; the defaults when none has.
    QList<ReportColumn> shown;
    QStringList titles;
    for (const ReportColumn& column : options.columns) {
        const std::optional<QString> title = column.title(options.customFieldNames);
        if (!title)
            continue;
        const bool hasText = std::any_of(receipts.begin(), receipts.end(), [&](const auto& receipt) {
            return !cellText(column, *receipt, options, fields).isEmpty();
        });
        if (hasText) {
            shown.append(column);
            titles.append(*title);
        }
    }
    if (shown.isEmpty()) {
        shown = ReportColumn::defaults();
        titles.clear();
        for (const ReportColumn& column : shown)
            titles.append(*column.title({}));
    }
    report.titles = titles;
    report.columns = shown;
    for (const ReportColumn& column : shown)
        report.alignsRight.append(column.alignsRight());
    for (const auto& receipt : receipts) {
        QStringList cells;
        for (const ReportColumn& column : shown)
            cells.append(cellText(column, *receipt, options, fields));
        report.rows.append(cells);
    }

    // Receipts and sums per currency, most receipts first.
    QList<QString> codes;
    QHash<QString, std::pair<qsizetype, foundation::Decimal>> sums;
    for (const auto& receipt : receipts) {
        const QString code = receipt->currencyCode();
        if (!sums.contains(code)) {
            codes.append(code);
            sums.insert(code, {0, foundation::Decimal(0)});
        }
        auto& [count, sum] = sums[code];
        ++count;
        sum = sum + receipt->total();
    }
    std::stable_sort(codes.begin(), codes.end(),
                     [&](const QString& a, const QString& b) { return sums[a].first > sums[b].first; });
    for (const QString& code : codes)
        report.currencies.append({code, sums[code].first, amountText(sums[code].second, code, locale)});

    const auto totalColumn = std::find(shown.begin(), shown.end(), ReportColumn(ColumnKind::total));
    if (totalColumn != shown.end() && codes.size() == 1) {
        QStringList total(shown.size(), QString());
        const qsizetype at = totalColumn - shown.begin();
        total[at] = report.currencies.first().sum;
        if (at != 0)
            total[0] = tr("Total");
        report.totalRow = total;
    }
    return report;
}

std::optional<QByteArray> LibraryPrinting::reportPDF(const exporting::ExportSet& set,
                                                     const exporting::PDFReport::Options& options,
                                                     bool picturesNeeded, exporting::ExportReader& reader,
                                                     const exporting::PDFReport::Progress& progress)
{
    using exporting::PictureInfo;
    const auto aspects =
        [&](const exporting::ExportReceipt::AttachmentInfo& attachment) -> std::optional<PictureInfo> {
        if (!picturesNeeded)
            return std::nullopt;
        auto found = reader.pictureAspects(attachment.id);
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

bool LibraryPrinting::paint(const Report& report, QPrinter& printer)
{
    const std::optional<PrintedPages> pages = PrintedPages::layOut(
        report, PrintedPages::paperOf(printer), PrintedPages::dpiOf(printer), QApplication::font());
    return pages && pages->draw(printer);
}

QPrinter& LibraryPrinting::sharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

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
