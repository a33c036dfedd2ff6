/*
 * Turns the bytes of a CSV file into an import plan: the rows, which receipt column each position
 * holds, and how dates and amounts are written. CSVImportPlan::read decodes the text and tries
 * three layouts in turn: the predecessor's, which has no header, then the application's own by
 * exact titles, then any other by title synonyms. For the last one the mapping is filled first,
 * because the guesses of date order and decimal separator pick their cells through it. Over-long
 * cells are cut while the rows are split, and each cut is listed with its line and position. Apart
 * from the title table, built once, no state outlives a call.
 */
#include "CSVImportPlan.h"

#include "QBExport/Csv/CSVTokenizer.h"

#include "QBCore/Queries/TextMatching.h"

#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"

namespace qb::exporting {

namespace {

using Problem = CSVImportPlan::Problem;

// Years in a file are read as Gregorian ones, whatever calendar the user's system is set to.
foundation::Calendar gregorianNow()
{
    return foundation::Calendar::current().gregorianEquivalent();
}

// Control characters that no text of a receipt holds: C0 but tab, line
// feed and carriage return, DEL and C1. A NUL ends a text for many readers
// of the store.
bool isControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u <= 0x9F);
}

// The predecessor's columns: tax ID, document number, merchant, date,
// notes, amount, category.
QList<std::optional<CSVColumn>> predecessorMapping()
{
    // predecessorPlan reads the date at index 3 and the amount at index 5 of this order, and
    // repairedRow counts both from the end of the row. A change here has to be made in those
    // places too.
    return {CSVColumn::merchantTaxID, CSVColumn::documentNumber, CSVColumn::merchant, CSVColumn::date,
            CSVColumn::notes,         CSVColumn::total,          CSVColumn::category};
}

// Joins a merchant name that its own commas split into several fields. The first two and the last
// four fields are taken as fixed, and what lies between is the name: with 9 fields, 2 to 4 are
// joined and 5 to 8 follow, which makes seven. A row of seven fields or fewer comes back
// unchanged.
QStringList repairedRow(const QStringList& row, const foundation::Calendar& calendar)
{
    const qsizetype n = row.size();
    if (n < 8)
        return row;
    // A long row is repaired only if the fourth field from the end reads as a date and the second
    // from the end as an amount. Otherwise the extra commas may be elsewhere, and the row keeps
    // its wrong count.
    if (!CSVImportPlan::parseDate(row[n - 4], CSVImportPlan::DateOrder::dayMonthYear, calendar))
        return row;
    // The file's decimal separator is not known yet at this point, so an amount in either format
    // will do.
    if (!CSVImportPlan::parseAmount(row[n - 2], u'.') && !CSVImportPlan::parseAmount(row[n - 2], u','))
        return row;
    QStringList repaired = row.mid(0, 2);
    repaired.append(row.mid(2, n - 4 - 2).join(u','));
    repaired.append(row.mid(n - 4));
    return repaired;
}

// The records of `text`, each longer cell cut to its first characters and
// listed in `cut` with its record's line (the first record is line 1).
QList<QStringList> limitedRows(QStringView text, const CSVReader::Options& options,
                               QList<CSVImportPlan::CutCell>* cut)
{
    QList<QStringList> records;
    const CSVReader::FieldLimit limit{CSVImportPlan::kLongestCell, CSVImportPlan::kKeptOfLongCell,
                                      [cut](qsizetype record, qsizetype position, qsizetype length) {
                                          // Records are counted from 0 here and lines from 1. With
                                          // a null `cut` the cells are still shortened, only not
                                          // listed.
                                          if (cut)
                                              cut->append({record + 1, position, length});
                                      }};
    CSVReader::forEachRow(
        text, options, [&records](QStringList&& record) { records.append(std::move(record)); }, &limit);
    return records;
}

// The position a field of a predecessor row has once the row is repaired:
// the fields of the merchant name became the third.
qsizetype repairedPosition(qsizetype position, qsizetype fields)
{
    if (position < 2)
        return position;
    // With 9 fields, positions 2, 3 and 4 all become 2, and 5 to 8 become 3 to 6. Two cut cells of
    // one row may therefore end up at the same position.
    if (position < fields - 4)
        return 2;
    return position - (fields - 7);
}

std::optional<CSVImportPlan> predecessorPlan(const QString& text, CSVReader::Encoding encoding,
                                             core::RegionProfile region)
{
    const CSVReader::Options options{QStringLiteral(","), true};
    // The same lengths as in limitedRows, so both passes judge the same shortened cells. No
    // callback is given, because the cuts are listed only in the second pass.
    const CSVReader::FieldLimit limit{CSVImportPlan::kLongestCell, CSVImportPlan::kKeptOfLongCell, {}};
    const foundation::Calendar calendar = gregorianNow();
    // The shape is judged one record at a time, so that a large file of
    // another layout is not held twice; only a file that passes is split
    // again and kept.
    qsizetype records = 0;
    qsizetype sevenFields = 0;
    qsizetype dated = 0;
    qsizetype parsed = 0;
    CSVReader::forEachRow(
        text, options,
        [&](QStringList&& record) {
            ++records;
            const QStringList row = repairedRow(record, calendar);
            if (row.size() != 7)
                return;
            ++sevenFields;
            // Position 3 is the date. A row without one counts as well shaped but has no say in
            // whether the dates can be read.
            if (row[3].isEmpty())
                return;
            ++dated;
            parsed +=
                CSVImportPlan::parseDate(row[3], CSVImportPlan::DateOrder::dayMonthYear, calendar) ? 1 : 0;
        },
        &limit);
    // At least four in five records must have seven fields, and at least four in five of the dates
    // present must read as day-month-year. Of 10 records 8 are enough (40 against 40) and 7 are
    // not (35 against 40). A file without a single date is never taken for this layout.
    if (records == 0 || 5 * sevenFields < 4 * records || dated == 0 || 5 * parsed < 4 * dated)
        return std::nullopt;
    QList<CSVImportPlan::CutCell> cut;
    QList<QStringList> rows = limitedRows(text, options, &cut);
    // One index walks through `cut` alongside the rows, which relies on the cuts being listed in
    // record order. It moves on for rows that needed no repair too; otherwise it would stop there
    // and later positions would stay uncorrected.
    qsizetype nextCut = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The field count is taken before the repair, since repairedPosition works from the old
        // count and a changed count is the sign that the row was repaired.
        const qsizetype fields = rows[i].size();
        rows[i] = repairedRow(rows[i], calendar);
        for (; nextCut < cut.size() && cut[nextCut].line == i + 1; ++nextCut) {
            if (rows[i].size() != fields)
                cut[nextCut].position = repairedPosition(cut[nextCut].position, fields);
        }
    }

    CSVImportPlan plan;
    plan.format = CSVImportPlan::Format::quillbin2;
    plan.encoding = encoding;
    plan.options = options;
    plan.mapping = predecessorMapping();
    plan.dateOrder = CSVImportPlan::DateOrder::dayMonthYear;
    // Rows too short to have an amount do not vote.
    QStringList amounts;
    for (const QStringList& row : rows) {
        if (row.size() >= 6)
            amounts.append(row[5]);
    }
    plan.decimalSeparator = CSVImportPlan::guessDecimalSeparator(amounts, region);
    // Moved only now, after the vote on the separator has read the amounts from them.
    plan.rows = std::move(rows);
    plan.cutCells = std::move(cut);
    return plan;
}

// Our own layout is read by its exact titles, never by synonyms: a custom
// field may well be called "Vendor" or "Amount", and the writer gives one
// named like a fixed column " (Custom)". So a fixed position maps only by
// its exact title, and every position after the 33 is a custom field.
QList<std::optional<CSVColumn>> ownMapping(const QStringList& header)
{
    const qsizetype fixed = qsizetype(foundation::allCases<CSVColumn>().size());
    QList<std::optional<CSVColumn>> mapping;
    QSet<CSVColumn> taken;
    for (qsizetype i = 0; i < header.size(); ++i) {
        std::optional<CSVColumn> column;
        if (i < fixed) {
            column = foundation::fromRaw<CSVColumn>(CSVReader::unguardFormula(header[i]));
            // If a fixed title appears twice, the first position keeps the column and the later
            // one stays unmapped.
            if (column && taken.contains(*column))
                column.reset();
            if (column)
                taken.insert(*column);
        }
        // Appended even when empty: the index in `mapping` is the position in the row, so each
        // header cell needs its entry.
        mapping.append(column);
    }
    return mapping;
}

} // namespace

Problem Problem::unreadableAmount(CSVColumn column, const QString& text)
{
    return {Kind::unreadableAmount, column, text, 0};
}

Problem Problem::unreadableDate(CSVColumn column, const QString& text)
{
    return {Kind::unreadableDate, column, text, 0};
}

Problem Problem::unknownValue(CSVColumn column, const QString& text)
{
    return {Kind::unknownValue, column, text, 0};
}

// The count goes into the last slot, which stays 0 in the other kinds except cellTooLong, where it
// holds the length.
Problem Problem::wrongColumnCount(qsizetype count)
{
    return {Kind::wrongColumnCount, CSVColumn::total, QString(), count};
}

Problem Problem::missingTotal()
{
    return {Kind::missingTotal, CSVColumn::total, QString(), 0};
}

Problem Problem::missingDate()
{
    return {Kind::missingDate, CSVColumn::total, QString(), 0};
}

// The text slot carries the custom field's title here, not the content of the cell as in the
// unreadable and unknown kinds.
Problem Problem::cellTooLong(CSVColumn column, const QString& customTitle, qsizetype length)
{
    return {Kind::cellTooLong, column, customTitle, length};
}

// Keys are stored folded, and read folds each header cell the same way before it looks it up; the
// two must keep using the same folding. The table is built on the first call and lives as long as
// the program, so the reference stays valid.
const QHash<QString, CSVColumn>& CSVImportPlan::columnsByTitle()
{
    static const QHash<QString, CSVColumn> table = [] {
        QHash<QString, CSVColumn> titles;
        for (const CSVColumn column : foundation::allCases<CSVColumn>())
            titles.insert(core::foldForMatching(foundation::rawValue(column)), column);
        const std::pair<const char16_t*, CSVColumn> synonyms[] = {
            {u"purchase date", CSVColumn::date},
            {u"transaction date", CSVColumn::date},
            {u"receipt date", CSVColumn::date},
            {u"ημερομηνια", CSVColumn::date},
            {u"vendor", CSVColumn::merchant},
            {u"payee", CSVColumn::merchant},
            {u"store", CSVColumn::merchant},
            {u"merchant name", CSVColumn::merchant},
            {u"επωνυμια", CSVColumn::merchant},
            {u"amount", CSVColumn::total},
            {u"total amount", CSVColumn::total},
            {u"price", CSVColumn::total},
            {u"ποσο", CSVColumn::total},
            {u"tax", CSVColumn::taxAmount},
            {u"sales tax", CSVColumn::taxAmount},
            {u"vat", CSVColumn::taxAmount},
            {u"tip amount", CSVColumn::tip},
            {u"gratuity", CSVColumn::tip},
            {u"memo", CSVColumn::notes},
            {u"note", CSVColumn::notes},
            {u"comments", CSVColumn::notes},
            {u"περιγραφη", CSVColumn::notes},
            {u"receipt number", CSVColumn::documentNumber},
            {u"invoice number", CSVColumn::documentNumber},
            {u"number", CSVColumn::documentNumber},
            {u"tax id", CSVColumn::merchantTaxID},
            {u"ein", CSVColumn::merchantTaxID},
            {u"αφμ", CSVColumn::merchantTaxID},
            {u"κατηγορια", CSVColumn::category},
            {u"payment", CSVColumn::paymentMethod},
            {u"paid with", CSVColumn::paymentMethod},
            {u"label", CSVColumn::tags},
            {u"labels", CSVColumn::tags},
        };
        // Synonyms go in after the fixed titles, and insert replaces an equal key. A synonym that
        // folds to a fixed title would take that title over.
        for (const auto& [title, column] : synonyms)
            titles.insert(core::foldForMatching(QStringView(title)), column);
        return titles;
    }();
    return table;
}

// An encoding given by the caller wins over the guessed one. The result is empty when the bytes do
// not decode, when the text is empty or when it holds no record.
std::optional<CSVImportPlan> CSVImportPlan::read(QByteArrayView data, core::RegionProfile region,
                                                 std::optional<CSVReader::Encoding> encoding)
{
    const CSVReader::Encoding used = encoding.value_or(CSVReader::guessEncoding(data));
    const std::optional<QString> text = CSVReader::decode(data, used);
    if (!text || text->isEmpty())
        return std::nullopt;
    // Tried before a header is looked for, because this layout has none: its first receipt would
    // otherwise be taken as the titles.
    if (std::optional<CSVImportPlan> predecessor = predecessorPlan(*text, used, region))
        return predecessor;

    CSVImportPlan plan;
    plan.encoding = used;
    plan.options = CSVReader::Options{CSVReader::detectDelimiter(*text), false};
    QList<QStringList> rows = limitedRows(*text, plan.options, &plan.cutCells);
    if (rows.isEmpty())
        return std::nullopt;
    plan.header = rows.takeFirst();
    plan.rows = std::move(rows);
    const QStringList& header = *plan.header;

    // All three titles must be there in exactly this spelling; "id", "date" and "total" lead to
    // the synonym lookup below.
    if (header.contains(QStringLiteral("ID")) && header.contains(QStringLiteral("Date")) &&
        header.contains(QStringLiteral("Total"))) {
        plan.format = Format::quillbin;
        plan.mapping = ownMapping(header);
        // Fixed, not guessed: ReceiptCSV writes dates as year-month-day and amounts with a point.
        // A guess could read an amount such as 1.234 by the region's habit instead.
        plan.dateOrder = DateOrder::yearMonthDay;
        plan.decimalSeparator = u'.';
        return plan;
    }

    plan.format = Format::other;
    const QHash<QString, CSVColumn>& titles = columnsByTitle();
    for (const QString& cell : header) {
        // Control characters go first and outer white space next, so that neither stands before a
        // guarding apostrophe when unguardFormula looks for one.
        const QString key = core::foldForMatching(
            CSVReader::unguardFormula(foundation::text::trimmedWhiteSpace(withoutControlCharacters(cell))));
        const auto found = titles.constFind(key);
        // Unlike in ownMapping, two positions may get the same column here: "Amount" and "Price"
        // both map to the total. An unknown title keeps its place with an empty entry.
        plan.mapping.append(found == titles.constEnd() ? std::nullopt : std::optional<CSVColumn>(*found));
    }
    plan.dateOrder = guessDateOrder(plan.rows, plan.mapping, region);
    plan.decimalSeparator = guessDecimalSeparator(plan.amountCells(), region);
    return plan;
}

// Decides which columns vote on the decimal separator. The tax rate counts as well, since it is a
// decimal number like the others.
bool CSVImportPlan::isAmount(CSVColumn column)
{
    return column == CSVColumn::total || column == CSVColumn::taxRate || column == CSVColumn::taxAmount ||
           column == CSVColumn::tip;
}

QStringList CSVImportPlan::amountCells() const
{
    QStringList amounts;
    for (qsizetype i = 0; i < mapping.size(); ++i) {
        if (!mapping[i] || !isAmount(*mapping[i]))
            continue;
        for (const QStringList& row : rows) {
            // Rows may be shorter than the mapping; one that ends before this position adds no
            // cell.
            if (i < row.size())
                amounts.append(row[i]);
        }
    }
    return amounts;
}

qsizetype CSVImportPlan::controlCharacterCount(QStringView text)
{
    return std::count_if(text.begin(), text.end(), isControlCharacter);
}

QString CSVImportPlan::withoutControlCharacters(const QString& text)
{
    // A text with nothing to remove is handed back without being edited or copied in full.
    if (!std::any_of(text.begin(), text.end(), isControlCharacter))
        return text;
    QString kept = text;
    kept.removeIf(isControlCharacter);
    return kept;
}

// The widest of the header and the rows, so it can exceed the size of `mapping` when a row has
// extra fields. Check a position against `mapping` before using it there.
qsizetype CSVImportPlan::columnCount() const
{
    qsizetype count = header ? header->size() : 0;
    for (const QStringList& row : rows)
        count = std::max(count, row.size());
    return count;
}

CSVImportPlan::DateOrder CSVImportPlan::guessDateOrder(const QList<QStringList>& rows,
                                                       const QList<std::optional<CSVColumn>>& mapping,
                                                       core::RegionProfile region)
{
    // Only the first position mapped to the purchase date is asked; the other date columns have no
    // say. Without such a position the answer is year-month-day.
    const qsizetype position = mapping.indexOf(std::optional<CSVColumn>(CSVColumn::date));
    if (position < 0)
        return DateOrder::yearMonthDay;
    QStringList values;
    for (const QStringList& row : rows) {
        if (position < row.size()) {
            const QString value = foundation::text::trimmedWhiteSpace(row[position]);
            if (!value.isEmpty())
                values.append(value);
        }
    }
    const foundation::Calendar calendar = gregorianNow();
    // A value that reads in no order ("soon", a typo) says nothing about the
    // order; left in, one such row would make every date of the file
    // unreadable.
    QList<std::array<bool, 3>> readings;
    for (const QString& value : values) {
        std::array<bool, 3> reads{};
        bool any = false;
        for (const DateOrder order : foundation::allCases<DateOrder>()) {
            // The order's numeric value is the index into the array of three, so a further
            // DateOrder would need a larger array.
            reads[std::size_t(order)] = parseDate(value, order, calendar).has_value();
            any = any || reads[std::size_t(order)];
        }
        if (any)
            readings.append(reads);
    }
    QList<DateOrder> candidates;
    for (const DateOrder order : foundation::allCases<DateOrder>()) {
        // An order stays a candidate only if each readable date reads in it. "03/04/2024" allows
        // both month first and day first; a "25/04/2024" beside it leaves day first only.
        const bool all = std::all_of(readings.begin(), readings.end(), [&](const std::array<bool, 3>& reads) {
            return reads[std::size_t(order)];
        });
        if (all)
            candidates.append(order);
    }
    // This is also the answer when no date could be read, since all_of is true for an empty list
    // and no order is ruled out.
    if (candidates.contains(DateOrder::yearMonthDay))
        return DateOrder::yearMonthDay;
    const DateOrder regional =
        region == core::RegionProfile::unitedStates ? DateOrder::monthDayYear : DateOrder::dayMonthYear;
    // No candidate is left when the dates contradict each other, as "25/04/2024" and "04/25/2024"
    // do. Then, as when both orders fit, the region decides.
    if (candidates.isEmpty() || candidates.contains(regional))
        return regional;
    // Here the dates rule out the region's order, so the file wins: "25/04/2024" is read day first
    // in the United States too.
    return candidates.front();
}

QChar CSVImportPlan::guessDecimalSeparator(const QStringList& cells, core::RegionProfile region)
{
    if (const std::optional<QChar> voted = decimalSeparatorOf(cells))
        return *voted;
    return core::usesDecimalComma(region) ? u',' : u'.';
}

// Each cell gives at most one vote, by how it ends. "12,50" and "1.234,56" vote for the comma,
// "12.50" and "1,234.56" for the point. "1,234" votes for the point, its comma being a grouping
// mark, and so does "1.234". A whole number, or a text with a currency sign after the number,
// gives no vote.
std::optional<QChar> CSVImportPlan::decimalSeparatorOf(const QStringList& cells)
{
    static const foundation::RegularExpression comma(QStringLiteral(",\\d{1,2}$"));
    static const foundation::RegularExpression point(QStringLiteral("\\.\\d{1,3}$"));
    static const foundation::RegularExpression grouped(QStringLiteral("^[$€£]?\\d{1,3}(,\\d{3})+$"));
    qsizetype commas = 0;
    qsizetype points = 0;
    for (const QString& cell : cells) {
        const QString value = foundation::text::trimmedWhiteSpace(cell);
        if (comma.firstMatch(value))
            ++commas;
        if (point.firstMatch(value) || grouped.firstMatch(value))
            ++points;
    }
    // A tie gives no answer, and neither does a list without votes (0 against 0);
    // guessDecimalSeparator then goes by the region.
    if (commas == points)
        return std::nullopt;
    return commas > points ? u',' : u'.';
}

// Safe to call again on a repaired row: it has seven fields by then and comes back as it is.
QStringList CSVImportPlan::repairPredecessorRow(const QStringList& row)
{
    return repairedRow(row, gregorianNow());
}

} // namespace qb::exporting
