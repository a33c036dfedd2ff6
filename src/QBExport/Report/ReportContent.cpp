/*
 * Builds the pages of a report as lists of placed elements, without drawing them. layoutPages() is
 * the entry point: it makes one Layout and passes it through the builders in reading order, each
 * continuing where the last one left the layout's y and pages. A full report gets the summary, the
 * receipt list and then the pictures; a receipt-only one gets a receipt page and pictures. Footers
 * come last, because they print the page count. A progress callback that returns false ends the
 * run, and layoutPages() then returns no pages at all.
 */
#include "ReportContent.h"

#include "ReportImages.h"

#include "QBExport/Records/ExportLabels.h"

#include "QBCore/Insights/InsightsReport.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Text.h"

#include <algorithm>

namespace qb::exporting {

QString MoneyFormat::text(const foundation::Decimal& amount, const QString& currencyCode) const
{
    return core::MoneyInput::format(amount, currencyCode, locale);
}

namespace PDFReport {

using core::InsightsReport;
using foundation::Decimal;

Element Element::makeText(QString text, double pointSize, bool bold, Tone tone, QRectF frame,
                          Qt::Alignment alignment)
{
    Element element;
    element.kind = Kind::text;
    element.text = std::move(text);
    element.pointSize = pointSize;
    element.bold = bold;
    element.tone = tone;
    element.frame = frame;
    element.alignment = alignment;
    return element;
}

// The frame stays unset: a rule is placed by its y and its two x ends alone.
Element Element::rule(double y, double startX, double endX)
{
    Element element;
    element.kind = Kind::rule;
    element.y = y;
    element.startX = startX;
    element.endX = endX;
    element.tone = Tone::lightGray;
    return element;
}

// The element holds only the attachment's id and page number, not the image, so layout needs no
// decoded pictures.
Element Element::picture(const QUuid& attachment, int page, QRectF frame)
{
    Element element;
    element.kind = Kind::picture;
    element.attachment = attachment;
    element.page = page;
    element.frame = frame;
    return element;
}

// The option's own dayText wins over the locale's format, as it does for the date column in
// ReportColumn::text(). Without it, this uses a pattern with the month in its abbreviated form,
// where the table cell uses the numeric one.
QString dateText(foundation::Date date, const Options& options)
{
    if (options.dayText)
        return options.dayText(date);
    return foundation::formatDate(date.toDateTime(), u"yMMMd", options.locale, options.calendar.timeZone());
}

// Three pixels for each unit of the longer side, kept between 400 and 1600. A frame of 200 by 300
// gives 900, one of 100 by 50 is raised from 300 to 400, and one 700 high is cut from 2100 to
// 1600.
int picturePixels(const QRectF& frame)
{
    const double longer = std::max(frame.width(), frame.height()) * 3;
    return std::clamp(static_cast<int>(longer), 400, 1600);
}

// The groups hold pointers into `receipts`, so that list must outlive the result and stay
// unchanged. Receipts in USD, EUR and USD give a USD group with the first and third, then a EUR
// group with the second.
QList<std::pair<QString, QList<const ExportReceipt*>>>
Content::receiptsByCurrency(const QList<ExportReceipt>& receipts)
{
    QList<std::pair<QString, QList<const ExportReceipt*>>> groups;
    // Maps a code to its position in `groups` rather than to a pointer, since appending may move
    // the groups in memory.
    QHash<QString, qsizetype> index;
    for (const ExportReceipt& receipt : receipts) {
        auto found = index.constFind(receipt.currencyCode);
        if (found == index.constEnd()) {
            found = index.insert(receipt.currencyCode, groups.size());
            groups.append({receipt.currencyCode, {}});
        }
        groups[*found].second.append(&receipt);
    }
    return groups;
}

namespace {

// Writes one year's part of the summary, with amounts in the base currency, and nothing at all for
// a year without receipts.
void yearBlock(const InsightsReport& report, const QString& base, const MoneyFormat& money, Layout& layout)
{
    if (report.count() == 0)
        return;
    // Starts a new page unless 80 units are left, which keeps the heading from standing alone at
    // the foot of a page. The tax summary below does the same with 60.
    if (layout.y + 80 > layout.bottom())
        layout.newPage();
    layout.textBlock(Content::tr("Year %1").arg(report.options().year), 14, true, Tone::black, 6);
    // The fractions add up to 1, as do those of the tax table, so each table fills the usable
    // width.
    const QList<Column> categories{{Content::tr("Category"), 0.6, Qt::AlignLeft},
                                   {Content::tr("Receipts"), 0.15, Qt::AlignRight},
                                   {Content::tr("Total"), 0.25, Qt::AlignRight}};
    QList<QStringList> rows;
    for (const InsightsReport::Group& group : report.categories())
        rows.append({group.name.value_or(Content::tr("Uncategorized")), QString::number(group.count),
                     money.text(group.total, base)});
    // The closing total comes from the report itself and not from adding up the rows. The last
    // argument of drawTable() tells it that the final row is a total.
    rows.append({Content::tr("Total"), QString::number(report.count()), money.text(report.total(), base)});
    layout.drawTable(categories, rows, true, true);

    const InsightsReport::TaxSummary& tax = report.taxSummary();
    if (!tax.business.isEmpty() || !tax.personal.isEmpty()) {
        layout.y += 8;
        if (layout.y + 60 > layout.bottom())
            layout.newPage();
        layout.textBlock(Content::tr("Tax summary"), 11, true, Tone::black, 4);
        const QList<Column> columns{{Content::tr("Line"), 0.4, Qt::AlignLeft},
                                    {Content::tr("Receipts"), 0.11, Qt::AlignRight},
                                    {Content::tr("Spent"), 0.16, Qt::AlignRight},
                                    {Content::tr("Deductible %"), 0.15, Qt::AlignRight},
                                    {Content::tr("Deductible"), 0.18, Qt::AlignRight}};
        QList<QStringList> business;
        for (const auto& line : tax.business)
            business.append(taxLineRow(line, money, base));
        // The total row exists only when there are business lines, and the flag passed to
        // drawTable() uses the same test. Without that, an ordinary line could be treated as a
        // total.
        if (!tax.business.isEmpty())
            business.append({Content::tr("Schedule C total"), QString(), QString(), QString(),
                             money.text(tax.scheduleCTotal(), base)});
        layout.drawTable(columns, business, true, !tax.business.isEmpty());
        if (!tax.personal.isEmpty()) {
            QList<QStringList> personal;
            for (const auto& line : tax.personal)
                personal.append(taxLineRow(line, money, base));
            // Personal lines share the columns of the business table, so the two line up, but they
            // get no total row.
            layout.drawTable(columns, personal, false, false);
            layout.textBlock(
                Content::tr("Medical spending is shown, not a deduction: medical costs count only "
                            "above 7.5% of your adjusted gross income if you itemize (Schedule A), and "
                            "costs paid from an HSA are not deductible."),
                9, false, Tone::darkGray, 2);
        }
    }
    // Stands outside the tax summary's condition, so exclusions are noted even in a year without
    // any tax lines. Groups with no receipts are left out.
    for (const auto& [group, label] : ExportLabels::exclusionNotes(tax)) {
        if (group.count >= 1)
            layout.textBlock(label + QStringLiteral(": ") + QString::number(group.count) +
                                 QStringLiteral(", ") + money.text(group.total, base),
                             9, false, Tone::darkGray, 2);
    }
    layout.y += 14;
}

} // namespace

void Content::addSummary(const ExportSet& set, const Options& options, const MoneyFormat& money,
                         Layout& layout)
{
    layout.textBlock(options.title, 20, true, Tone::black, 4);
    layout.textBlock(options.scope, 11, false, Tone::darkGray, 2);
    layout.textBlock(tr("Made on %1").arg(dateText(options.generatedAt, options)), 9, false, Tone::gray, 14);
    auto groups = receiptsByCurrency(set.receipts);
    // The currency with the largest number of receipts comes first. The sort is stable, so
    // currencies with equal counts keep their order of first appearance.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    for (const auto& [code, receipts] : groups) {
        // Sums are kept per currency, as amounts in different currencies can't be added.
        Decimal sum;
        for (const ExportReceipt* receipt : receipts)
            sum += receipt->total;
        const int count = static_cast<int>(receipts.size());
        // The count is passed twice: to tr() to choose the plural form, and to arg() to fill in
        // the number.
        layout.textBlock(tr("%1 receipts, %2", nullptr, count).arg(count).arg(money.text(sum, code)), 12,
                         false, Tone::black, 2);
    }
    layout.y += 12;

    const core::InsightsSnapshot& insights = set.insights;
    // The same Gregorian calendar finds the years and goes into each year's report, so a receipt
    // falls in the same year in both, whatever calendar the dates are shown in.
    const foundation::Calendar calendar = options.calendar.gregorianEquivalent();
    for (const int year : InsightsReport::availableYears(calendar, insights.facts)) {
        InsightsReport::Options yearOptions;
        yearOptions.year = year;
        yearOptions.kind = InsightsReport::Kind::all;
        yearOptions.includesNeedsReview = true;
        yearOptions.today = foundation::Date::now();
        yearOptions.calendar = calendar;
        yearBlock(InsightsReport(insights.facts, insights.baseCurrencyCode, yearOptions),
                  insights.baseCurrencyCode, money, layout);
    }
    // Counts facts of the insights snapshot, the data behind the yearly totals, and not the
    // receipts of the set.
    const int others =
        static_cast<int>(std::count_if(insights.facts.begin(), insights.facts.end(), [&](const auto& fact) {
            return fact.currencyCode != insights.baseCurrencyCode;
        }));
    if (others > 0)
        layout.textBlock(
            tr("%1 receipts in other currencies are not in the yearly totals above (they are in the "
               "list).",
               nullptr, others)
                .arg(others),
            9, false, Tone::darkGray, 8);
}

// A custom field missing from customFieldNames has no title, so its column is dropped. Each
// remaining column is tested against the receipts until one of them gives text. With no receipts,
// no column passes and the defaults are used.
QList<std::pair<ReportColumn, QString>> Content::listColumns(const Options& options,
                                                             const QList<ExportReceipt>& receipts)
{
    const MoneyFormat money{options.locale};
    QList<std::pair<ReportColumn, QString>> columns;
    for (const ReportColumn& column : options.columns) {
        const std::optional<QString> title = column.title(options.customFieldNames);
        if (!title)
            continue;
        const bool hasText = std::any_of(receipts.begin(), receipts.end(), [&](const ExportReceipt& receipt) {
            return !column.text(receipt, options, money).isEmpty();
        });
        if (hasText)
            columns.append({column, *title});
    }
    if (columns.isEmpty()) {
        // Default columns are all built-in, so title() returns a value even with no custom names,
        // and it can be dereferenced without a check.
        for (const ReportColumn& column : ReportColumn::defaults())
            columns.append({column, *column.title({})});
    }
    return columns;
}

// The order matters: the columns decide the page's direction, and the new page must exist before
// usableWidth() is read, because the column shares depend on that width.
bool Content::addReceiptList(const QList<ExportReceipt>& receipts, const Options& options,
                             const MoneyFormat& money, Layout& layout, const Progress& progress)
{
    if (receipts.isEmpty())
        return true;
    const QList<std::pair<ReportColumn, QString>> columns = listColumns(options, receipts);
    const QSizeF paper = options.paperSize;
    // Taking the longer side as the width gives a sideways page even if the paper size is already
    // wider than it is high.
    const QSizeF landscape(std::max(paper.width(), paper.height()), std::min(paper.width(), paper.height()));
    layout.newPage(columns.size() > 7 ? landscape : paper);
    layout.textBlock(tr("Receipts"), 14, true, Tone::black, 6);
    QList<ReportColumn> kinds;
    for (const auto& column : columns)
        kinds.append(column.first);
    const QList<Column> table = tableColumns(columns, ReportColumn::shares(kinds, layout.usableWidth()));

    QList<QStringList> rows;
    // One more than the receipts, for the total row that may follow.
    rows.reserve(receipts.size() + 1);
    for (const ExportReceipt& receipt : receipts) {
        QStringList cells;
        cells.reserve(columns.size());
        for (const auto& column : columns)
            cells.append(column.first.text(receipt, options, money));
        rows.append(cells);
    }
    bool totalRow = false;
    const auto totalAt = std::find_if(columns.begin(), columns.end(), [](const auto& column) {
        return column.first.kind() == ReportColumn::Kind::total;
    });
    const QString code = receipts.first().currencyCode;
    const bool oneCurrency = std::all_of(receipts.begin(), receipts.end(), [&](const ExportReceipt& receipt) {
        return receipt.currencyCode == code;
    });
    // A total row needs the total column among those shown and a single currency throughout;
    // otherwise the table ends with the last receipt.
    if (totalAt != columns.end() && oneCurrency) {
        Decimal sum;
        for (const ExportReceipt& receipt : receipts)
            sum += receipt.total;
        QStringList total(columns.size(), QString());
        const qsizetype at = totalAt - columns.begin();
        total[at] = money.text(sum, code);
        // When the total column comes first, the sum already fills cell 0, and writing the label
        // there would replace it. The row then shows the sum without a label.
        if (at != 0)
            total[0] = tr("Total");
        rows.append(total);
        totalRow = true;
    }
    const qsizetype count = receipts.size();
    // The table may hold one row more than there are receipts, so the progress is capped: with 20
    // receipts and a total row, 21 rows done are reported as 20 of 20. Without a callback the
    // table carries on to its end.
    layout.drawTable(table, rows, true, totalRow,
                     [&](qsizetype done) { return !progress || progress(std::min(done, count), count); });
    // Goes back to the normal paper size, so that a sideways list doesn't turn the picture pages
    // that follow. This happens even when the table was stopped.
    layout.size = paper;
    return !layout.stopped;
}

// Date and total have a row on every receipt page; the other rows appear only when the receipt has
// the value. The chosen report columns play no part here.
void Content::addReceiptPage(const ExportReceipt& receipt, const Options& options, const MoneyFormat& money,
                             Layout& layout)
{
    const QString heading =
        receipt.merchantName && !receipt.merchantName->isEmpty() ? *receipt.merchantName : options.title;
    layout.textBlock(heading, 20, true, Tone::black, 10);
    QList<QStringList> rows;
    const QString& code = receipt.currencyCode;
    rows.append({tr("Date"), dateText(receipt.effectiveDate(), options)});
    rows.append({tr("Total"), money.text(receipt.total, code)});
    // A zero tax is left out, while a tip that is present gets its row even at zero, as in the
    // list's cells.
    if (const Decimal tax = receipt.taxAmount(); !tax.isZero())
        rows.append({tr("Tax"), money.text(tax, code)});
    if (receipt.tipAmount)
        rows.append({tr("Tip"), money.text(*receipt.tipAmount, code)});
    if (receipt.categoryName)
        rows.append({tr("Category"), *receipt.categoryName});
    if (receipt.bookName)
        rows.append({tr("Book"), *receipt.bookName});
    if (receipt.paymentMethod != core::PaymentMethod::unknown)
        rows.append({tr("Paid with"), receipt.paidWith()});
    if (receipt.isBusiness)
        rows.append({tr("Business"), tr("Yes")});
    if (!receipt.tags.isEmpty())
        rows.append({tr("Tags"), receipt.tags.join(QStringLiteral(", "))});
    if (receipt.documentNumber)
        rows.append({tr("Number"), *receipt.documentNumber});
    if (receipt.documentTypeName)
        rows.append({tr("Type"), *receipt.documentTypeName});
    if (!receipt.folderNames.isEmpty())
        rows.append({tr("Folders"), receipt.folderNames.join(QStringLiteral(", "))});
    if (receipt.returnState != core::ReturnState::none)
        rows.append({tr("Return"), ExportLabels::returnState(receipt.returnState)});
    // The paid row depends on a due date: a receipt with paidAt but no payBy shows neither row.
    if (receipt.payBy) {
        rows.append({tr("Pay by"), dateText(*receipt.payBy, options)});
        rows.append({tr("Paid"), receipt.paidAt ? dateText(*receipt.paidAt, options) : tr("Not yet")});
    }
    // Sorting by name gives the custom rows a steady order that doesn't depend on how the
    // container keeps its keys.
    QStringList names = receipt.customByName.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return foundation::text::localizedStandardCompare(a, b) < 0;
    });
    for (const QString& name : names)
        rows.append({name, receipt.customByName.value(name)});
    layout.drawTable({{QString(), 0.25, Qt::AlignLeft}, {QString(), 0.75, Qt::AlignLeft}}, rows, false,
                     false);
    if (receipt.notes && !receipt.notes->isEmpty()) {
        layout.y += 8;
        layout.textBlock(*receipt.notes, 11, false, Tone::black, 4);
    }
}

// Follows the chosen columns in their order, except for notes. Those are skipped in the loop and
// added at the end, trimmed, whether or not the notes column was chosen, so they can't appear
// twice.
QList<std::pair<QString, QString>> Content::detailLines(const ExportReceipt& receipt, const Options& options,
                                                        const MoneyFormat& money)
{
    QList<std::pair<QString, QString>> lines;
    for (const ReportColumn& column : options.columns) {
        const std::optional<QString> title = column.title(options.customFieldNames);
        if (!title || column.kind() == ReportColumn::Kind::notes)
            continue;
        const QString text = column.text(receipt, options, money);
        if (!text.isEmpty())
            lines.append({*title, text});
    }
    if (receipt.notes) {
        const QString trimmed = receipt.notes->trimmed();
        if (!trimmed.isEmpty())
            lines.append({tr("Notes"), trimmed});
    }
    return lines;
}

// Works in two ways. The grid shows the first page of each attachment, four to a sheet; otherwise
// each page of an attachment gets its own sheet, with the receipt's details at its first picture.
// Progress is asked before each receipt, and stopping leaves the pages made so far in the layout.
bool Content::addPictures(const QList<ExportReceipt>& receipts, const Options& options,
                          const MoneyFormat& money, Layout& layout, const AspectsProvider& aspects,
                          const Progress& progress)
{
    // A receipt-only report never uses the grid, whatever the images option says.
    const bool grid = options.images == Images::grid && !options.receiptOnly;
    // Counts pictures placed in the grid across all receipts, so pictures of different receipts
    // can share a sheet. Skipped attachments don't raise it and leave no gap.
    qsizetype n = 0;
    for (qsizetype index = 0; index < receipts.size(); ++index) {
        const ExportReceipt& receipt = receipts[index];
        if (progress && !progress(index, receipts.size()))
            return false;
        QStringList parts{dateText(receipt.effectiveDate(), options)};
        if (receipt.merchantName && !receipt.merchantName->isEmpty())
            parts.append(*receipt.merchantName);
        parts.append(money.text(receipt.total, receipt.currencyCode));
        const QString caption = parts.join(QStringLiteral(" \u00B7 "));
        QList<std::pair<QString, QString>> details;
        if (options.images == Images::onePerPage && !options.receiptOnly)
            details = detailLines(receipt, options, money);
        bool detailsLeft = !details.isEmpty();

        for (const ExportReceipt::AttachmentInfo& attachment : receipt.attachments) {
            // Without a provider, or without a known aspect for the attachment, there is nothing
            // to size the picture by, and it is skipped.
            const std::optional<PictureInfo> info = aspects ? aspects(attachment) : std::nullopt;
            if (!info || info->aspects.isEmpty())
                continue;
            if (grid) {
                if (n % 4 == 0)
                    layout.newPage();
                // Slots run left to right, then down. The seventh picture has n = 6, which gives
                // slot 2, column 0 and row 1: the lower left.
                const qsizetype slot = n % 4;
                const qsizetype column = slot % 2;
                const qsizetype row = slot / 2;
                // Takes off the outer margins and a gap of 16, then halves the rest. A page of 612
                // by 792 gives cells of 250 by 340.
                const double cw = (layout.width() - 96 - 16) / 2;
                const double ch = (layout.height() - 96 - 16) / 2;
                const QPointF origin(margin + column * (cw + 16), margin + row * (ch + 16));
                // The 26 units kept below the picture hold the caption: a gap of 4 and a line box
                // of 22, which ends exactly at the cell's lower edge.
                const QRectF box(origin, QSizeF(cw, ch - 26));
                layout.add(
                    Element::picture(attachment.id, 0, ReportImages::fitRect(info->aspects.first(), box)));
                layout.add(Element::makeText(caption, 8.5, false, Tone::darkGray,
                                             QRectF(origin.x(), box.bottom() + 4, cw, 22), Qt::AlignHCenter));
                ++n;
                continue;
            }
            const qsizetype k = info->aspects.size();
            for (qsizetype p = 0; p < k; ++p) {
                layout.newPage();
                const QString heading =
                    k > 1 ? caption + QStringLiteral(" (%1/%2)").arg(p + 1).arg(k) : caption;
                layout.textBlock(heading, 11, true, Tone::black, 8);
                const double aspect = info->aspects[p];
                // Fits the picture into what is left below the current y, then moves y to the
                // bottom so that nothing else is placed under it.
                const auto place = [&] {
                    layout.add(Element::picture(
                        attachment.id, int(p),
                        ReportImages::fitRect(aspect, QRectF(margin, layout.y, layout.usableWidth(),
                                                             layout.bottom() - layout.y))));
                    layout.y = layout.bottom();
                };
                if (detailsLeft) {
                    // Cleared before the attempt, so the details appear once per receipt however
                    // they end up being placed.
                    detailsLeft = false;
                    // When sideBySide() reports success, picture and details are both on the page
                    // and place() must not run. Otherwise the details become a table on this page,
                    // and the picture moves to a new one under the same heading.
                    if (layout.sideBySide(attachment.id, int(p), details, aspect).second)
                        continue;
                    QList<QStringList> rows;
                    for (const auto& [title, value] : details)
                        rows.append({title, value});
                    layout.drawTable({{QString(), 0.22, Qt::AlignLeft}, {QString(), 0.78, Qt::AlignLeft}},
                                     rows, false, false);
                    layout.newPage();
                    layout.textBlock(heading, 11, true, Tone::black, 8);
                }
                place();
            }
        }
    }
    return true;
}

// Must run once, after the last page is added and empty ones are dropped, or the numbers and the
// count would be wrong.
void Content::addFooters(QList<Page>& pages)
{
    const qsizetype count = pages.size();
    for (qsizetype i = 0; i < count; ++i) {
        Page& page = pages[i];
        // Measured from each page's own size, since list pages may be sideways. Both texts share
        // this frame and are kept apart by their alignment. On a page 792 high it runs from 758 to
        // 770.
        const QRectF frame(margin, page.size.height() - 34, page.size.width() - 2 * margin, 12);
        page.elements.append(Element::makeText(tr("Tallyworth · A summary for your records, not tax advice"),
                                               8, false, Tone::gray, frame, Qt::AlignLeft));
        page.elements.append(Element::makeText(tr("Page %1 of %2").arg(i + 1).arg(count), 8, false,
                                               Tone::gray, frame, Qt::AlignRight));
    }
}

// Returns nothing only when progress stopped the work; a finished run has at least one page.
std::optional<QList<Page>> layoutPages(const ExportSet& set, const Options& options,
                                       const AspectsProvider& aspects, const Progress& progress)
{
    Layout layout(options.paperSize);
    const MoneyFormat money{options.locale};
    // The values page describes the first receipt alone, while pictures are added for every
    // receipt in the set, even with images set to none. In a full report that setting leaves the
    // pictures out.
    if (options.receiptOnly) {
        if (!set.receipts.isEmpty())
            Content::addReceiptPage(set.receipts.first(), options, money, layout);
        if (!Content::addPictures(set.receipts, options, money, layout, aspects, progress))
            return std::nullopt;
    } else {
        Content::addSummary(set, options, money, layout);
        if (!Content::addReceiptList(set.receipts, options, money, layout, progress))
            return std::nullopt;
        if (options.images != Images::none &&
            !Content::addPictures(set.receipts, options, money, layout, aspects, progress))
            return std::nullopt;
    }
    QList<Page> pages;
    // Pages without elements are dropped before the footers are added, as a footer would make them
    // look filled. The kept pages are moved out, so the layout can't be used after this.
    for (Page& page : layout.pages) {
        if (!page.elements.isEmpty())
            pages.append(std::move(page));
    }
    // With nothing to show, for example a receipt-only report of an empty set, one blank page
    // remains to carry the footer.
    if (pages.isEmpty())
        pages.append(Page{{}, QSizeF(612, 792)});
    Content::addFooters(pages);
    return pages;
}

} // namespace PDFReport

} // namespace qb::exporting
