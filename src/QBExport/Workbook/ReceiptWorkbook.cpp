/*
 * Builds the export workbook in memory: receipt sheets first, then a category sheet and a tax
 * sheet. build() groups pointers to the receipts, settles the tab names in one pass, and lets
 * receiptsSheet() turn each group into typed cells, a filter range and totals per currency.
 * yearlyReports() computes one report per year, and the same list feeds both categoriesSheet() and
 * taxSummarySheet(), so the two summaries rest on the same figures. Cells are placed by position,
 * so header titles, column widths, row cells and the column letters in the formulas must change
 * together.
 */
#include "ReceiptWorkbook.h"

#include "QBExport/Records/ExportLabels.h"

#include "QBCore/Insights/InsightsReport.h"

#include "Platform/Foundation/Text.h"

#include <QHash>

#include <algorithm>

namespace qb::exporting {

namespace {

using Cell = XLSXWorkbook::Cell;
using core::InsightsReport;
using foundation::Decimal;

// The calendar's year, month and day go into the cell unchanged, and dateSerial() later reads them
// as Gregorian. The calendar therefore decides which day a moment near midnight falls on.
Cell dateCell(foundation::Date date, const foundation::Calendar& calendar)
{
    const auto parts = calendar.components(date);
    return Cell::date(parts.year, parts.month, parts.day);
}

Cell optionalDate(const std::optional<foundation::Date>& date, const foundation::Calendar& calendar)
{
    return date ? dateCell(*date, calendar) : Cell();
}

// A missing text and a present but empty one both give a default cell, so the sheet shows no
// difference between them.
Cell textOrEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? Cell::makeText(*text) : Cell();
}

Cell textOrEmpty(const QString& text)
{
    return text.isEmpty() ? Cell() : Cell::makeText(text);
}

// Both kinds are tried as numbers in the custom columns. A money field becomes a plain number cell
// there, without a currency format.
bool readsAsNumber(core::CustomFieldKind kind)
{
    return kind == core::CustomFieldKind::number || kind == core::CustomFieldKind::money;
}

// Lays out one group as header, one row per receipt, a blank row and the currency totals. There
// are 19 fixed columns, A to S, followed by one for each custom field in the order of the fields
// list.
XLSXWorkbook::Sheet receiptsSheet(const QString& name, const QList<const ExportReceipt*>& receipts,
                                  const QList<ExportField>& fields, const ReceiptWorkbook::Options& options)
{
    XLSXWorkbook::Sheet sheet;
    sheet.name = name;
    // One width for each of the 19 fixed columns, in header order. The loop below adds one for
    // each custom field.
    sheet.columnWidths = {11, 26, 18, 16, 15, 9, 11, 10, 12, 9, 18, 36, 12, 16, 22, 16, 12, 12, 12};
    for (qsizetype i = 0; i < fields.size(); ++i)
        sheet.columnWidths.append(16);
    sheet.freezeTopRow = true;

    QList<Cell> header;
    for (const QString& title :
         {ReceiptWorkbook::tr("Date"), ReceiptWorkbook::tr("Merchant"), ReceiptWorkbook::tr("Category"),
          ReceiptWorkbook::tr("Book"), ReceiptWorkbook::tr("Payment Method"), ReceiptWorkbook::tr("Business"),
          ReceiptWorkbook::tr("Tax"), ReceiptWorkbook::tr("Tip"), ReceiptWorkbook::tr("Total"),
          ReceiptWorkbook::tr("Currency"), ReceiptWorkbook::tr("Tags"), ReceiptWorkbook::tr("Notes"),
          ReceiptWorkbook::tr("Needs Review"), ReceiptWorkbook::tr("Type"), ReceiptWorkbook::tr("Folders"),
          ReceiptWorkbook::tr("Return"), ReceiptWorkbook::tr("Return By"), ReceiptWorkbook::tr("Pay By"),
          ReceiptWorkbook::tr("Paid On")})
        header.append(Cell::makeText(title, true));
    for (const ExportField& field : fields)
        header.append(Cell::makeText(field.name, true));
    // The 8 extra places leave room for the blank row and a few currency totals. It is a capacity
    // hint, not a limit.
    sheet.rows.reserve(receipts.size() + 8);
    sheet.rows.append(header);

    const foundation::Calendar& calendar = options.calendar;
    for (const ExportReceipt* receipt : receipts) {
        const ExportReceipt& r = *receipt;
        QList<Cell> row;
        row.reserve(19 + fields.size());
        row.append(dateCell(r.effectiveDate(), calendar));
        row.append(textOrEmpty(r.merchantName));
        row.append(textOrEmpty(r.categoryName));
        row.append(textOrEmpty(r.bookName));
        row.append(textOrEmpty(r.paidWith()));
        row.append(Cell::boolean(r.isBusiness));
        row.append(Cell::money(r.taxAmount(), r.currencyCode));
        // A receipt without a tip gets a blank cell instead of a zero, which keeps "no tip" apart
        // from a tip of 0.
        row.append(r.tipAmount ? Cell::money(*r.tipAmount, r.currencyCode) : Cell());
        row.append(Cell::money(r.total, r.currencyCode));
        row.append(Cell::makeText(r.currencyCode));
        row.append(textOrEmpty(r.tags.join(QStringLiteral(", "))));
        // A note that is present becomes a wrapped cell even when its text is empty, unlike the
        // other texts in the row.
        row.append(r.notes ? Cell::wrapped(*r.notes) : Cell());
        row.append(Cell::boolean(r.needsReview));
        row.append(textOrEmpty(r.documentTypeName));
        row.append(textOrEmpty(r.folderNames.join(QStringLiteral(", "))));
        row.append(textOrEmpty(ExportLabels::returnState(r.returnState)));
        row.append(optionalDate(r.returnBy, calendar));
        row.append(optionalDate(r.payBy, calendar));
        row.append(optionalDate(r.paidAt, calendar));
        for (const ExportField& field : fields) {
            // The lookup goes by the field's id, so two fields with the same name keep separate
            // columns. A missing or empty value still appends a blank cell, or later values would
            // slip one column to the left.
            const auto value = r.customValues.constFind(field.id);
            if (value == r.customValues.constEnd() || value->isEmpty()) {
                row.append(Cell());
                continue;
            }
            std::optional<Decimal> number;
            if (readsAsNumber(field.kind))
                number = Decimal::fromString(*value);
            // A value that does not parse, or parses as NaN, is kept as the text the person typed
            // rather than lost.
            row.append(number && !number->isNaN() ? Cell::number(*number) : Cell::makeText(*value));
        }
        sheet.rows.append(row);
    }

    // The 19 must match the fixed columns above. With two custom fields there are 21 columns, and
    // index 20 gives the letter U.
    const qsizetype columns = 19 + fields.size();
    // Sheet row of the last receipt, counting the header as row 1. Three receipts give 4 and the
    // filter A1:S4; no receipts give 1 and A1:S1, which covers the header alone.
    const qsizetype last = 1 + receipts.size();
    sheet.autoFilter = QStringLiteral("A1:") + XLSXWorkbook::columnName(columns - 1) + QString::number(last);
    if (receipts.isEmpty())
        return sheet;

    // One total row per currency, most receipts first, then by code.
    QList<QString> codes;
    // Sums worked out here become the stored results beside the formulas, or the plain amounts
    // where no formula is written. The count serves the sort order.
    struct Sums {
        qint64 count = 0;
        Decimal tax;
        Decimal tip;
        Decimal total;
    };
    QHash<QString, Sums> sums;
    for (const ExportReceipt* r : receipts) {
        // The code is noted before the line below creates its entry, so each currency enters the
        // list once.
        if (!sums.contains(r->currencyCode))
            codes.append(r->currencyCode);
        Sums& s = sums[r->currencyCode];
        ++s.count;
        s.tax += r->taxAmount();
        // A missing tip adds zero, which agrees with its blank cell in column H.
        s.tip += r->tipAmount.value_or(Decimal(0));
        s.total += r->total;
    }
    // Codes are unique, so the tie on count is always settled by the code and the order does not
    // depend on the hash. USD with 5 receipts comes before CAD and EUR with 2 each.
    std::sort(codes.begin(), codes.end(), [&](const QString& a, const QString& b) {
        if (sums[a].count != sums[b].count)
            return sums[a].count > sums[b].count;
        return a < b;
    });
    // The blank row sets the totals apart from the filtered receipts. With three receipts it is
    // row 5, and the totals start at row 6.
    sheet.rows.append(QList<Cell>());
    // Fixed at the last receipt row. The total rows also carry their code in column J, so a range
    // reaching down to them would make a formula add itself.
    const QString lastRow = QString::number(last);
    for (const QString& code : codes) {
        const Sums& s = sums[code];
        // Builds one total cell. For USD in column G with three receipts the formula is
        // SUMIF($J$2:$J$4,"USD",G2:G4), stored without a leading equals sign.
        const auto total = [&](QChar column, const Decimal& cached) {
            // A code that is no plain currency code never goes into a formula.
            if (!XLSXWorkbook::isPlainCurrencyCode(code))
                return Cell::money(cached, code, true);
            const QString range = QString(column) + u'2' + u':' + column + lastRow;
            const QString formula = QStringLiteral("SUMIF($J$2:$J$") + lastRow + QStringLiteral(",\"") +
                                    code + QStringLiteral("\",") + range + u')';
            return Cell::moneyFormula(formula, cached, code, true);
        };
        // Ten cells reach from A to J. Those not set below stay default: the label sits under
        // Merchant, the sums under Tax, Tip and Total, and the code under Currency.
        QList<Cell> row(10);
        row[1] = Cell::makeText(ReceiptWorkbook::tr("Total %1").arg(code), true);
        row[6] = total(u'G', s.tax);
        row[7] = total(u'H', s.tip);
        row[8] = total(u'I', s.total);
        row[9] = Cell::makeText(code, true);
        sheet.rows.append(row);
    }
    return sheet;
}

// Makes one report per available year, in the order availableYears() gives. The Gregorian
// counterpart of the calendar is used both to find the years and inside each report, so both split
// the facts at the same year boundaries.
QList<InsightsReport> yearlyReports(const core::InsightsSnapshot& insights,
                                    const ReceiptWorkbook::Options& options)
{
    const foundation::Calendar calendar = options.calendar.gregorianEquivalent();
    QList<InsightsReport> reports;
    for (const int year : InsightsReport::availableYears(calendar, insights.facts)) {
        InsightsReport::Options report;
        report.year = year;
        report.kind = InsightsReport::Kind::all;
        // Receipts still marked for review count in the summaries, just as the receipts sheet
        // lists them with a flag instead of leaving them out.
        report.includesNeedsReview = true;
        report.today = foundation::Date::now();
        report.calendar = calendar;
        reports.append(InsightsReport(insights.facts, insights.baseCurrencyCode, report));
    }
    return reports;
}

// Stacks one block per year: title, column titles, one row per category, a bold total and a blank
// row. A year whose report counts no receipts gets no block.
XLSXWorkbook::Sheet categoriesSheet(const QString& name, const core::InsightsSnapshot& insights,
                                    const QList<InsightsReport>& reports)
{
    XLSXWorkbook::Sheet sheet;
    sheet.name = name;
    sheet.columnWidths = {30, 10, 14};
    const QString& base = insights.baseCurrencyCode;
    for (const InsightsReport& report : reports) {
        if (report.count() < 1)
            continue;
        sheet.rows.append({Cell::makeText(ReceiptWorkbook::tr("Year %1").arg(report.options().year), true)});
        sheet.rows.append({Cell::makeText(ReceiptWorkbook::tr("Category"), true),
                           Cell::makeText(ReceiptWorkbook::tr("Receipts"), true),
                           Cell::makeText(ReceiptWorkbook::tr("Total"), true)});
        // A group without a name is shown as Uncategorized, so its amount stays visible among the
        // rows above the total.
        for (const InsightsReport::Group& group : report.categories())
            sheet.rows.append({Cell::makeText(group.name.value_or(ReceiptWorkbook::tr("Uncategorized"))),
                               Cell::integer(group.count), Cell::money(group.total, base)});
        sheet.rows.append({Cell::makeText(ReceiptWorkbook::tr("Total %1").arg(base), true),
                           Cell::integer(report.count(), true), Cell::money(report.total(), base, true)});
        sheet.rows.append(QList<Cell>());
    }
    // Counted over the facts of all years together, so the note appears once at the end of the
    // sheet and not under each year.
    const qsizetype others = std::count_if(insights.facts.begin(), insights.facts.end(),
                                           [&](const auto& fact) { return fact.currencyCode != base; });
    if (others >= 1)
        sheet.rows.append({Cell::makeText(ReceiptWorkbook::tr(
            "%n receipts in other currencies are not included here (they are on the receipts sheet).",
            nullptr, static_cast<int>(others)))});
    return sheet;
}

// Makes a row of six cells for a business line and four for a personal one, which leaves the two
// deductible columns blank. A line without a Schedule C number keeps a blank first cell, so the
// label stays in column B.
QList<Cell> taxLineRow(const InsightsReport::TaxLineTotal& line, const QString& base)
{
    const std::optional<QString> number = core::scheduleCLine(line.line);
    QList<Cell> row{number ? Cell::makeText(ReceiptWorkbook::tr("Schedule C %1").arg(*number)) : Cell(),
                    Cell::makeText(ExportLabels::taxLine(line.line)), Cell::integer(line.count),
                    Cell::money(line.spent, base)};
    if (!core::isPersonal(line.line)) {
        // The percent cell wants a fraction: 50 becomes 0.5 and is shown as 50%. Without a single
        // percentage for the line the cell says "mixed", while the deductible amount is still
        // written.
        row.append(line.deductiblePercent ? Cell::percent(*line.deductiblePercent / Decimal(100))
                                          : Cell::makeText(ReceiptWorkbook::tr("mixed")));
        row.append(Cell::money(line.deductible, base));
    }
    return row;
}

// Writes a section for each year that has tax lines or left-out receipts, then a closing note. The
// header row is built once and repeated in each section.
XLSXWorkbook::Sheet taxSummarySheet(const QString& name, const core::InsightsSnapshot& insights,
                                    const QList<InsightsReport>& reports)
{
    XLSXWorkbook::Sheet sheet;
    sheet.name = name;
    sheet.columnWidths = {16, 42, 10, 14, 13, 14};
    const QString& base = insights.baseCurrencyCode;
    const QList<Cell> header{Cell::makeText(ReceiptWorkbook::tr("Line"), true),
                             Cell::makeText(ReceiptWorkbook::tr("Expense"), true),
                             Cell::makeText(ReceiptWorkbook::tr("Receipts"), true),
                             Cell::makeText(ReceiptWorkbook::tr("Spent"), true),
                             Cell::makeText(ReceiptWorkbook::tr("Deductible %"), true),
                             Cell::makeText(ReceiptWorkbook::tr("Deductible"), true)};
    bool any = false;
    for (const InsightsReport& report : reports) {
        const InsightsReport::TaxSummary& tax = report.taxSummary();
        // Receipts left out of the lines also count as content: a year holding nothing else still
        // gets its section, so the notes explaining them are not dropped.
        const qint64 excluded = tax.businessWithoutLine.count + tax.personalInBusinessLine.count +
                                tax.businessInPersonalLine.count;
        if (tax.business.isEmpty() && tax.personal.isEmpty() && excluded < 1)
            continue;
        any = true;
        sheet.rows.append(
            {Cell::makeText(ReceiptWorkbook::tr("Tax year %1").arg(report.options().year), true)});
        sheet.rows.append(header);
        for (const auto& line : tax.business)
            sheet.rows.append(taxLineRow(line, base));
        // Four blank cells carry the total to column F, under Deductible.
        if (!tax.business.isEmpty())
            sheet.rows.append({Cell::makeText(ReceiptWorkbook::tr("Schedule C total"), true), Cell(), Cell(),
                               Cell(), Cell(), Cell::money(tax.scheduleCTotal(), base, true)});
        if (!tax.personal.isEmpty()) {
            sheet.rows.append({Cell::makeText(ReceiptWorkbook::tr("Personal"), true)});
            for (const auto& line : tax.personal)
                sheet.rows.append(taxLineRow(line, base));
            sheet.rows.append(
                {Cell::makeText(ReceiptWorkbook::tr("Medical spending is shown, not a deduction: medical "
                                                    "costs count only above 7.5% of your adjusted "
                                                    "gross income if you itemize (Schedule A), and costs "
                                                    "paid from an HSA are not deductible."))});
        }
        // A note takes the first column, with its count in C and its amount in D, under Receipts
        // and Spent. Groups without receipts are passed over.
        for (const auto& [group, note] : ExportLabels::exclusionNotes(tax)) {
            if (group.count >= 1)
                sheet.rows.append({Cell::makeText(note), Cell(), Cell::integer(group.count),
                                   Cell::money(group.total, base)});
        }
        sheet.rows.append(QList<Cell>());
    }
    // Tells the reader that the sheet is empty on purpose when no year produced a section.
    if (!any)
        sheet.rows.append(
            {Cell::makeText(ReceiptWorkbook::tr("No receipts in categories with a tax line."))});
    sheet.rows.append({Cell::makeText(
        ReceiptWorkbook::tr(
            "Only %1 receipts are included. Each line is rounded once to the cent. A summary for "
            "your records, not tax advice.")
            .arg(base))});
    return sheet;
}

} // namespace

// Takes the set by reference and groups pointers into set.receipts. The set must stay unchanged
// during the call; the pointers are not kept in the finished workbook.
XLSXWorkbook ReceiptWorkbook::build(const ExportSet& set, const Options& options)
{
    // Groups of receipts: one for all, or one per book in the person's
    // order of names.
    QList<std::pair<QString, QList<const ExportReceipt*>>> groups;
    if (options.sheetPerBook) {
        const QString noBook = tr("No Book");
        // Maps a book name to its position in groups. The positions hold only until the sort
        // below, after which the map is no longer read.
        QHash<QString, qsizetype> index;
        for (const ExportReceipt& receipt : set.receipts) {
            // Receipts without a book share one group. A real book whose name equals the
            // translated "No Book" falls into the same group, since the name is the key.
            const QString book = receipt.bookName.value_or(noBook);
            auto found = index.constFind(book);
            if (found == index.constEnd()) {
                found = index.insert(book, groups.size());
                groups.append({book, {}});
            }
            groups[*found].second.append(&receipt);
        }
        // Sorting by the group name treats "No Book" like any other. Names that compare as equal
        // keep the order in which their first receipts came.
        std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
            return foundation::text::localizedStandardCompare(a.first, b.first) < 0;
        });
    } else {
        // This branch makes its one group even when the set has no receipts, giving a sheet with
        // just a header. With a sheet per book, an empty set yields no receipts sheet at all.
        QList<const ExportReceipt*> all;
        all.reserve(set.receipts.size());
        for (const ExportReceipt& receipt : set.receipts)
            all.append(&receipt);
        groups.append({tr("Receipts"), all});
    }
    QStringList names;
    for (const auto& group : groups)
        names.append(group.first);
    // The summary names go last and through the same pass as the books, since tab names must be
    // unique. A book called "Categories" keeps its name and the summary becomes "Categories (2)".
    names.append(tr("Categories"));
    names.append(tr("Tax Summary"));
    const QStringList tabs = XLSXWorkbook::sheetNames(names);

    // The tabs list runs parallel to names: group i has tab i, and the two summaries use the next
    // two positions.
    XLSXWorkbook workbook;
    for (qsizetype i = 0; i < groups.size(); ++i)
        workbook.sheets.append(receiptsSheet(tabs[i], groups[i].second, set.customFields, options));
    const QList<InsightsReport> reports = yearlyReports(set.insights, options);
    workbook.sheets.append(categoriesSheet(tabs[groups.size()], set.insights, reports));
    workbook.sheets.append(taxSummarySheet(tabs[groups.size() + 1], set.insights, reports));
    return workbook;
}

} // namespace qb::exporting
