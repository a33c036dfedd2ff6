// A plan's data rows to receipts or problems, one cell reader per field.

#include "CSVImportPlan.h"

#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Transfer/PaymentCards.h"

#include "QBExport/Csv/ReceiptCSV.h"

#include "Platform/Foundation/Text.h"

#include <QUuid>

namespace qb::exporting {

namespace {

using Problem = CSVImportPlan::Problem;

// Accepts only the 36-character form with hyphens; none for anything else. The nil id is a valid
// result, so a caller gets it as an id and not as a failure.
std::optional<QUuid> uuidOf(const QString& text)
{
    // QUuid::fromString also takes an id in braces, which is 38 characters long; the length check
    // keeps that form out.
    if (text.size() != 36)
        return std::nullopt;
    // The null id comes back for unreadable text as well as for a written nil id, so the next test
    // looks at the text to tell the two apart.
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

// Accepts a four-digit year, a hyphen and a two-digit month: "2024-07" passes, "2024-7" fails on
// its length and "2024-13" on its month. The year is not limited to a range.
bool isBillPeriod(QStringView text)
{
    // The length is tested first, because the fixed positions read below exist only in a text of
    // seven characters.
    if (text.size() != 7 || text[4] != u'-')
        return false;
    // Position 4 is the hyphen and is left out. Comparing with '0' and '9' refuses digits of other
    // scripts, which the subtraction below could not turn into numbers.
    for (const qsizetype i : {0, 1, 2, 3, 5, 6}) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    // "07" gives 0 * 10 + 7 = 7 and "13" gives 1 * 10 + 3 = 13, which the range then refuses.
    const int month = (text[5].unicode() - u'0') * 10 + (text[6].unicode() - u'0');
    return month >= 1 && month <= 12;
}

// The cell trimmed of white space and line breaks; the cell itself, shared
// rather than copied, when there is nothing to trim (the usual case, which
// keeps the rows of a large file from holding each text twice).
QString trimmed(const QString& cell)
{
    // The empty case has to come first: front() and back() need at least one character.
    if (cell.isEmpty() || (!foundation::text::isWhiteSpace(cell.front().unicode()) &&
                           !foundation::text::isWhiteSpace(cell.back().unicode())))
        return cell;
    return foundation::text::trimmedWhiteSpace(cell);
}

// The name of the custom field a column of our own layout feeds: its
// title without the formula guard and the " (Custom)" the writer adds to a
// name that is also a fixed column's; none for an empty title.
std::optional<QString> customName(const QString& headerCell)
{
    static const QString customSuffix = QStringLiteral(" (Custom)");
    // Cleaned in the same order as a text cell in cellText: control characters first, then the
    // guard.
    const QString title = CSVReader::unguardFormula(CSVImportPlan::withoutControlCharacters(headerCell));
    if (title.isEmpty())
        return std::nullopt;
    // A column titled "Project (Custom)" feeds the field "Project"; any other title is the name as
    // it stands.
    return title.endsWith(customSuffix) ? title.chopped(customSuffix.size()) : title;
}

// None for an absent text as well as for an unknown one, so callers look for the cell first and
// report only the second case.
template <typename E>
std::optional<E> exactRaw(const std::optional<QString>& text)
{
    return text ? foundation::fromRaw<E>(*text) : std::nullopt;
}

} // namespace

// Every single-field reader gets its text here. An unmapped field, a row too short to reach the
// column and a cell that is empty after cleaning all give none, so callers treat the three alike.
std::optional<QString> CSVImportPlan::cellText(CSVColumn column, const QStringList& cells) const
{
    // indexOf finds the first match, so of two columns mapped to one field only the left one is
    // read. RowReading::feed follows the same rule through firstPosition_, and the two must stay
    // in step.
    const qsizetype position = mapping.indexOf(std::optional<CSVColumn>(column));
    if (position < 0 || position >= cells.size())
        return std::nullopt;
    const QString cell = withoutControlCharacters(cells[position]);
    QString text;
    // Text fields of our own layout keep their outer white space, so a value comes back as it was
    // written. All other cells are trimmed in the branch below.
    if (format == Format::quillbin && isText(column)) {
        text = CSVReader::unguardFormula(cell);
    } else {
        text = trimmed(cell);
        // Other programs guard formulas the same way; a guard is never
        // part of a name or a note.
        if (isText(column))
            text = CSVReader::unguardFormula(text);
    }
    // Readers never see an empty string: a cell of another program that holds only spaces is
    // trimmed to nothing and counts as not filled in.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// An absent cell is a plain false. An unknown word is also false but adds a problem, and that
// makes makeRow withhold the receipt, so the guessed false is not imported.
bool CSVImportPlan::parseFlag(CSVColumn column, const QStringList& cells, QList<Problem>& problems) const
{
    const std::optional<QString> text = cellText(column, cells);
    if (!text)
        return false;
    // Lowering lets "YES" and "Yes" match the lists; the lowered word is also what the problem
    // carries.
    const QString word = text->toLower();
    static const QStringList yes = {QStringLiteral("yes"), QStringLiteral("y"), QStringLiteral("true"),
                                    QStringLiteral("1"),   QStringLiteral("x"), QStringLiteral("ναι")};
    // Lowering does not touch accents, so the Greek word is listed with and without its accent:
    // "ΟΧΙ" in capitals becomes "οχι".
    static const QStringList no = {QStringLiteral("no"), QStringLiteral("n"),   QStringLiteral("false"),
                                   QStringLiteral("0"),  QStringLiteral("όχι"), QStringLiteral("οχι")};
    if (yes.contains(word))
        return true;
    if (!no.contains(word))
        problems.append(Problem::unknownValue(column, word));
    return false;
}

// The whole text has to match an entry after folding; a known word inside a longer text is not
// looked for. None means unknown, and the caller decides whether that is a problem.
std::optional<core::PaymentMethod> CSVImportPlan::paymentMethodFromWord(const QString& text)
{
    // Built on the first call and kept for later ones; C++ runs the initialisation once even when
    // threads meet here.
    static const QHash<QString, core::PaymentMethod> words = [] {
        QHash<QString, core::PaymentMethod> table;
        const std::pair<const char16_t*, core::PaymentMethod> entries[] = {
            {u"cash", core::PaymentMethod::cash},
            {u"μετρητα", core::PaymentMethod::cash},
            {u"card", core::PaymentMethod::card},
            {u"credit card", core::PaymentMethod::card},
            {u"debit card", core::PaymentMethod::card},
            {u"credit", core::PaymentMethod::card},
            {u"debit", core::PaymentMethod::card},
            {u"visa", core::PaymentMethod::card},
            {u"mastercard", core::PaymentMethod::card},
            {u"amex", core::PaymentMethod::card},
            {u"καρτα", core::PaymentMethod::card},
            {u"bank transfer", core::PaymentMethod::bankTransfer},
            {u"transfer", core::PaymentMethod::bankTransfer},
            {u"ach", core::PaymentMethod::bankTransfer},
            {u"wire", core::PaymentMethod::bankTransfer},
            {u"check", core::PaymentMethod::bankTransfer},
            {u"τραπεζα", core::PaymentMethod::bankTransfer},
            {u"other", core::PaymentMethod::other},
        };
        // Keys go through the same folding as the text looked up, so an entry may be written in
        // any form that folds alike. If two entries fold to one key, the later one wins.
        for (const auto& [word, method] : entries)
            table.insert(core::foldForMatching(QStringView(word)), method);
        return table;
    }();
    const auto found = words.constFind(core::foldForMatching(text));
    if (found == words.constEnd())
        return std::nullopt;
    return *found;
}

// Gives one Row for each data row in the same order, including those that only carry problems, so
// made[i] belongs to rows[i].
QList<CSVImportPlan::Row> CSVImportPlan::makeRows(const foundation::Calendar& calendar,
                                                  const QString& defaultCurrency) const
{
    QList<Row> made;
    made.reserve(rows.size());
    const qsizetype first = header ? 2 : 1;
    for (qsizetype i = 0; i < rows.size(); ++i)
        made.append(makeRow(rows[i], i + first, calendar, defaultCurrency));
    return made;
}

namespace {

using Note = CSVImportPlan::Note;
using Problem = CSVImportPlan::Problem;

// One data row of a plan read into a receipt. Problems are added to
// `problems` in the order the fields are read, which is the order they are
// shown in.
class RowReading {
public:
    // Keeps references to all four arguments, so the reader must not outlive them; makeRow uses it
    // only while its row and cells exist.
    RowReading(const CSVImportPlan& plan, const QStringList& cells, const foundation::Calendar& calendar,
               QList<Problem>& problems)
        : plan_(plan)
        , cells_(cells)
        , calendar_(calendar)
        , problems_(problems)
    {
        // -1 stands for a field that no column feeds.
        firstPosition_.fill(-1);
        for (qsizetype i = 0; i < plan.mapping.size(); ++i) {
            // Only an unset entry is written. With columns mapped to date, total, date, the date
            // keeps position 0 and the column at position 2 feeds nothing.
            if (plan.mapping[i] && firstPosition_[std::size_t(*plan.mapping[i])] < 0)
                firstPosition_[std::size_t(*plan.mapping[i])] = i;
        }
    }

    // What the cell at `position` feeds: the first position of a field (as
    // cellText reads it), or in our own layout a custom column.
    std::optional<Note> feed(qsizetype position) const
    {
        const auto& mapping = plan_.mapping;
        if (position < mapping.size() && mapping[position]) {
            // A second column for the same field is never read, so its cut cells and control
            // characters are not worth a message.
            if (firstPosition_[std::size_t(*mapping[position])] != position)
                return std::nullopt;
            // The count of removed characters starts at 0; controlCharacterNotes fills it in.
            return Note{*mapping[position], QString(), 0};
        }
        // Reached only for a column without a mapping. Cells beyond the header have no title and
        // feed nothing.
        if (plan_.format == CSVImportPlan::Format::quillbin && plan_.header &&
            position < plan_.header->size()) {
            // A custom column has no CSVColumn of its own: total merely fills the place, and the
            // title says which column is meant.
            if (std::optional<QString> name = customName(plan_.header->at(position)))
                return Note{CSVColumn::total, std::move(*name), 0};
        }
        return std::nullopt;
    }

    // A cell cut when the file was read cannot be imported whole: the row
    // says so and nothing else.
    void noteCutCells(qsizetype line)
    {
        // The binary search needs cutCells sorted by line, in ascending order.
        const auto& cutCells = plan_.cutCells;
        const auto cutFrom =
            std::lower_bound(cutCells.begin(), cutCells.end(), line,
                             [](const CSVImportPlan::CutCell& cut, qsizetype l) { return cut.line < l; });
        // The sorting also puts all cuts of one line side by side, so the loop ends at the first
        // cut of another line. A cut in a column that feeds nothing adds no problem and does not
        // stop the import.
        for (auto cut = cutFrom; cut != cutCells.end() && cut->line == line; ++cut) {
            if (const std::optional<Note> fed = feed(cut->position))
                problems_.append(Problem::cellTooLong(fed->column, fed->customTitle, cut->length));
        }
    }

    // The fed cells that held control characters, and how many.
    QList<Note> controlCharacterNotes() const
    {
        QList<Note> notes;
        for (qsizetype i = 0; i < cells_.size(); ++i) {
            // Counts in the raw cell, since cellText hands out texts with these characters already
            // removed.
            const qsizetype removed = CSVImportPlan::controlCharacterCount(cells_[i]);
            if (removed == 0)
                continue;
            if (std::optional<Note> note = feed(i)) {
                note->removed = removed;
                notes.append(std::move(*note));
            }
        }
        return notes;
    }

    // The total, the date, the identifier and the currency.
    void readEssentials(ExportReceipt& r, const QString& defaultCurrency)
    {
        // Stays empty both for a missing and for an unreadable total; each case adds its own
        // problem.
        std::optional<foundation::Decimal> total;
        if (const std::optional<QString> cell = text(CSVColumn::total)) {
            total = CSVImportPlan::parseAmount(*cell, plan_.decimalSeparator);
            if (!total)
                problems_.append(Problem::unreadableAmount(CSVColumn::total, *cell));
        } else {
            problems_.append(Problem::missingTotal());
        }

        const std::optional<QString> dateCell = text(CSVColumn::date);
        // Only Format::other insists on a date. In the other formats an empty cell leaves the
        // purchase date unset without a problem.
        if (plan_.format == CSVImportPlan::Format::other && !dateCell)
            problems_.append(Problem::missingDate());
        std::optional<foundation::Date> purchaseDate;
        if (dateCell) {
            purchaseDate = CSVImportPlan::parseDate(*dateCell, plan_.dateOrder, calendar_);
            if (!purchaseDate)
                problems_.append(Problem::unreadableDate(CSVColumn::date, *dateCell));
        }

        // A new id is the default. A readable id in the row replaces it below; an unreadable one
        // is passed over without a problem, and the receipt keeps the new id.
        r.id = QUuid::createUuid();
        // The time of import is only the default: readStates overwrites it with the added-on date,
        // so it has to run after this method.
        r.createdAt = foundation::Date::now();
        // The zero does not reach an imported receipt: without a total there is a problem, and
        // makeRow then drops the receipt.
        r.total = total.value_or(foundation::Decimal(0));
        r.purchaseDate = purchaseDate;
        const std::optional<QString> currency = text(CSVColumn::currency);
        // "eur" becomes "EUR". The code is not checked against a list here, and the default is
        // used as the caller gave it.
        r.currencyCode = currency ? foundation::text::upperCased(*currency) : defaultCurrency;
        if (const std::optional<QString> id = text(CSVColumn::id)) {
            if (const std::optional<QUuid> read = uuidOf(*id))
                r.id = *read;
        }
    }

    // The merchant, the filing, the amounts and the payment.
    void readDetails(ExportReceipt& r)
    {
        r.merchantName = text(CSVColumn::merchant);
        r.merchantTaxID = text(CSVColumn::merchantTaxID);
        r.documentNumber = text(CSVColumn::documentNumber);
        r.categoryName = text(CSVColumn::category);
        r.bookName = text(CSVColumn::book);
        // These three are optional: an empty cell leaves them unset, while an unreadable one adds
        // a problem through amount().
        r.taxRate = amount(CSVColumn::taxRate);
        r.taxAmountEntered = amount(CSVColumn::taxAmount);
        r.tipAmount = amount(CSVColumn::tip);

        if (const std::optional<QString> cell = text(CSVColumn::paymentMethod)) {
            // The stored raw value is tried first and everyday words such as "visa" after it. Only
            // a text that neither knows is a problem; an empty cell leaves the receipt's default.
            if (const auto raw = foundation::fromRaw<core::PaymentMethod>(*cell))
                r.paymentMethod = *raw;
            else if (const auto word = CSVImportPlan::paymentMethodFromWord(*cell))
                r.paymentMethod = *word;
            else
                problems_.append(Problem::unknownValue(CSVColumn::paymentMethod, *cell));
        }

        r.cardLastFour = text(CSVColumn::cardLastFour);
        // The full card text is consulted only when the column for the last four digits gives
        // nothing, so that column wins when both are filled.
        if (!r.cardLastFour)
            r.cardLastFour = core::PaymentCards::lastFour(text(CSVColumn::card));
    }

    // Business, reimbursement, warranty, tags, notes, review, returns, the
    // bill's dates, the document type and the folders.
    void readStates(ExportReceipt& r)
    {
        // parseFlag adds its own problem for an unknown word, so the result can be stored
        // directly.
        r.isBusiness = plan_.parseFlag(CSVColumn::business, cells_, problems_);
        if (const std::optional<QString> cell = text(CSVColumn::reimbursement)) {
            // Unlike the payment method, this has no list of everyday words: a text that is not a
            // raw value is a problem.
            if (const auto state = exactRaw<core::Reimbursement>(cell))
                r.reimbursement = *state;
            else
                problems_.append(Problem::unknownValue(CSVColumn::reimbursement, *cell));
        }
        // Each unreadable date here adds a problem of its own and reading goes on, so one pass
        // shows all the faults of a row.
        r.reimbursedAt = date(CSVColumn::reimbursedOn);
        r.warrantyUntil = date(CSVColumn::warrantyUntil);
        r.externalReference = text(CSVColumn::reference);
        if (const std::optional<QString> cell = text(CSVColumn::tags))
            r.tags = ReceiptCSV::splitList(*cell);
        r.notes = text(CSVColumn::notes);
        r.needsReview = plan_.parseFlag(CSVColumn::needsReview, cells_, problems_);
        // Replaces the time of import set by readEssentials, but only when the cell holds a
        // readable date.
        if (const std::optional<foundation::Date> added = date(CSVColumn::addedOn))
            r.createdAt = *added;
        if (const std::optional<QString> cell = text(CSVColumn::returnState)) {
            if (const auto state = exactRaw<core::ReturnState>(cell))
                r.returnState = *state;
            else
                problems_.append(Problem::unknownValue(CSVColumn::returnState, *cell));
        }
        r.returnBy = date(CSVColumn::returnBy);
        r.returnedAt = date(CSVColumn::returnedOn);
        r.refundedAt = date(CSVColumn::refundedOn);
        r.payBy = date(CSVColumn::payBy);
        r.paidAt = date(CSVColumn::paidOn);
        r.documentTypeName = text(CSVColumn::documentType);
        if (const std::optional<QString> cell = text(CSVColumn::folders))
            r.folderNames = ReceiptCSV::splitList(*cell);
    }

    // In our own layout, the custom columns' values; then the bill period.
    void readCustomAndBillPeriod(ExportReceipt& r)
    {
        const auto& header = plan_.header;
        if (plan_.format == CSVImportPlan::Format::quillbin && header) {
            // Bounded by both lists: a short row lacks the last cells, and a long one has cells
            // without a title.
            for (qsizetype i = 0; i < header->size() && i < cells_.size(); ++i) {
                // A mapped column never becomes a custom field, not even a second one for the same
                // field that cellText passes over.
                if (i < plan_.mapping.size() && plan_.mapping[i])
                    continue;
                const std::optional<QString> name = customName(header->at(i));
                // Custom values are trimmed, after the guard is off, whereas the text fields of
                // this layout keep their outer white space.
                const QString value =
                    trimmed(CSVReader::unguardFormula(CSVImportPlan::withoutControlCharacters(cells_[i])));
                // An empty cell leaves no entry, so the map holds only fields that have a value in
                // this row.
                if (!name || value.isEmpty())
                    continue;
                r.customByName.insert(*name, value);
            }
        }

        if (const std::optional<QString> cell = text(CSVColumn::billPeriod)) {
            if (isBillPeriod(*cell))
                r.billPeriod = *cell;
            else
                problems_.append(Problem::unknownValue(CSVColumn::billPeriod, *cell));
        }
    }

private:
    std::optional<QString> text(CSVColumn column) const { return plan_.cellText(column, cells_); }
    // None for an empty cell and for an unreadable one; only the second adds a problem, so callers
    // can store the result without a test.
    std::optional<foundation::Decimal> amount(CSVColumn column)
    {
        const std::optional<QString> cell = text(column);
        if (!cell)
            return std::nullopt;
        std::optional<foundation::Decimal> value = CSVImportPlan::parseAmount(*cell, plan_.decimalSeparator);
        if (!value)
            problems_.append(Problem::unreadableAmount(column, *cell));
        return value;
    }
    // Works like amount(), with the plan's order of day, month and year and the caller's calendar.
    std::optional<foundation::Date> date(CSVColumn column)
    {
        const std::optional<QString> cell = text(column);
        if (!cell)
            return std::nullopt;
        std::optional<foundation::Date> value = CSVImportPlan::parseDate(*cell, plan_.dateOrder, calendar_);
        if (!value)
            problems_.append(Problem::unreadableDate(column, *cell));
        return value;
    }

    const CSVImportPlan& plan_;
    const QStringList& cells_;
    const foundation::Calendar& calendar_;
    // Points at the problems of the row being made, so what a reader adds is seen at once by
    // makeRow's tests.
    QList<Problem>& problems_;
    // The first mapped position for each field, or -1. It is indexed by the enum's value, so the
    // values of CSVColumn must run from 0 without gaps.
    std::array<qsizetype, std::size(foundation::allCases<CSVColumn>())> firstPosition_;
};

} // namespace

// Returns a row with either problems or a receipt, not both. The order of the calls below is the
// order in which problems are shown.
CSVImportPlan::Row CSVImportPlan::makeRow(const QStringList& cells, qsizetype line,
                                          const foundation::Calendar& calendar,
                                          const QString& defaultCurrency) const
{
    Row row;
    row.line = line;
    // This layout has exactly seven columns. With six or eight cells the positions cannot be
    // relied on, so the count is the only problem given.
    if (format == Format::quillbin2 && cells.size() != 7) {
        row.problems.append(Problem::wrongColumnCount(cells.size()));
        return row;
    }
    RowReading reading(*this, cells, calendar, row.problems);
    reading.noteCutCells(line);
    // Stops before any field is read, because a shortened text could be misread as a different
    // value or raise further problems that only follow from the cut.
    if (!row.problems.isEmpty())
        return row;
    // Notes inform but do not hold the row back; only problems do.
    row.notes.append(reading.controlCharacterNotes());

    ExportReceipt r;
    reading.readEssentials(r, defaultCurrency);
    reading.readDetails(r);
    reading.readStates(r);
    reading.readCustomAndBillPeriod(r);
    // One problem anywhere withholds the whole receipt, so a partly read one is never handed on.
    if (row.problems.isEmpty())
        row.receipt = std::move(r);
    return row;
}

} // namespace qb::exporting
